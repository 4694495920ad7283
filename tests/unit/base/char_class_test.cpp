/*
 * Checks the character tests and the hex digit conversion, mostly by running short strings of
 * accepted and refused characters through them, and checks that blank skipping stops where it
 * should. Both CHAR16 and narrow characters are passed, since the functions take either. The tests
 * share no state; HexValue alone reads its cases from a table.
 */
#include "base/char_class.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsHexDigit, TakesBothCases) {
  for (CHAR16 c : std::u16string(u"0123456789abcdefABCDEF")) EXPECT_TRUE(IsHexDigit(c));
  for (CHAR16 c : std::u16string(u"gG x-:")) EXPECT_FALSE(IsHexDigit(c));
}

struct HexCase {
  CHAR16 character;
  INT32 value;
};

// The refused characters sit right at the edges of the accepted ranges: '/' and ':' around the
// digits, '@' and 'G' around the capitals, 'g' after 'f'. 0x0661 is a digit in Unicode but not an
// ASCII one.
const HexCase HexCases[] = {{u'0', 0}, {u'9', 9}, {u'a', 10}, {u'F', 15}, {u'f', 15}, {u'g', -1}, {u'/', -1}, {u':', -1},
                            {u'@', -1}, {u'G', -1}, {0x0661, -1}};

TEST(HexValue, GivesTheDigitsValueOrMinusOne) {
  for (const HexCase &c : HexCases) {
    EXPECT_EQ(HexValue(c.character), c.value) << "case index " << (&c - HexCases);
  }
  EXPECT_EQ(HexValue('b'), 11);
  EXPECT_EQ(HexValue('z'), -1);
}

TEST(IsBlank, IsASpaceOrATab) {
  for (CHAR16 c : std::u16string(u" \t")) EXPECT_TRUE(IsBlank(c));
  for (CHAR16 c : std::u16string(u"\r\n\v\fa0")) EXPECT_FALSE(IsBlank(c));
  EXPECT_TRUE(IsBlank('\t'));
  EXPECT_FALSE(IsBlank(static_cast<CHAR16>(0x3000)));
}

TEST(IsDigit, IsADecimalDigitOnly) {
  for (char c : std::string("0123456789")) EXPECT_TRUE(IsDigit(c));
  for (CHAR16 c : std::u16string(u"aA/:\x0660")) EXPECT_FALSE(IsDigit(c));
}

TEST(SkipBlanks, StopsAtTheFirstOtherCharacter) {
  const CHAR16 *text = u" \t x ";
  // Space, tab and space are skipped; the blank after 'x' is not reached.
  EXPECT_EQ(SkipBlanks(text), text + 3);
  const CHAR8 *narrow = "\t\t";
  // The terminator is not a blank, so text made up of blanks ends the skip there.
  EXPECT_EQ(*SkipBlanks(narrow), '\0');
  CHAR16 writable[] = u"  y";
  EXPECT_EQ(SkipBlanks(writable), writable + 2);
}

}  // namespace
