// 8-bit string routines (the same rules as UCS-2; bytes compare unsigned) and the
// conversions between 8-bit and UCS-2.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null pointer has length 0, and the size is the length plus the terminator: 5 and 6 for
// "hello".
TEST(AsciiLength, CountsUpToTheBound) {
  EXPECT_EQ(AsciiStrLen("hello"), 5u);
  EXPECT_EQ(AsciiStrSize("hello"), 6u);
  EXPECT_EQ(AsciiStrLen(nullptr), 0u);
  // Counting stops at the given limit, before the terminator is reached.
  EXPECT_EQ(AsciiStrnLen("hello", 2), 2u);

  // The bound is 1000000 characters without the terminator. One character more makes both
  // functions return 0. From AsciiStrLen that looks the same as an empty or null string, while a
  // size of 0 cannot come from an empty string, which still has its terminator.
  std::string atBound(1000000, 'a');
  EXPECT_EQ(AsciiStrLen(atBound.c_str()), 1000000u);
  EXPECT_EQ(AsciiStrSize(atBound.c_str()), 1000001u);
  std::string overBound(1000001, 'a');
  EXPECT_EQ(AsciiStrLen(overBound.c_str()), 0u);
  EXPECT_EQ(AsciiStrSize(overBound.c_str()), 0u);
}

TEST(AsciiCopy, FitsExactlyOrFails) {
  struct Case {
    // The capacity of the destination in characters, terminator included: "abc" needs 4, and its
    // first two characters need 3.
    UINTN count;
    const CHAR8 *source;
    UINTN take;  // 0: the whole source (AsciiStrCpy)
    EFI_STATUS status;
    std::string result;
  } cases[] = {
      {4, "abc", 0, EFI_SUCCESS, "abc"},
      {3, "abc", 0, EFI_BUFFER_TOO_SMALL, ""},
      {3, "abc", 2, EFI_SUCCESS, "ab"},
      {2, "abc", 2, EFI_BUFFER_TOO_SMALL, ""},
      {4, nullptr, 0, EFI_INVALID_PARAMETER, ""},
  };
  for (const Case &c : cases) {
    // One element beyond the stated capacity keeps its 'X' unless the copy writes too far. The
    // fill also shows that a refused copy still stores a terminator at index 0, because an
    // untouched buffer would not read back as an empty string.
    std::vector<CHAR8> destination(c.count + 1, 'X');
    EFI_STATUS status = c.take ? AsciiStrnCpy(destination.data(), c.count, c.source, c.take)
                               : AsciiStrCpy(destination.data(), c.count, c.source);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::string(destination.data()), c.result);
    EXPECT_EQ(destination[c.count], 'X');
  }
}

TEST(AsciiConcatenation, AppendsOrLeavesTheDestinationAsItWas) {
  // Two characters, three appended and the terminator use all 6 bytes, so the next append of a
  // single character has to fail.
  CHAR8 text[6] = "ab";
  EXPECT_EQ(AsciiStrCat(text, 6, "cde"), EFI_SUCCESS);  // exactly full
  EXPECT_EQ(std::string(text), "abcde");
  // Unlike a refused copy, which empties the destination, a refused append keeps the text already
  // there.
  EXPECT_EQ(AsciiStrCat(text, 6, "f"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::string(text), "abcde");

  CHAR8 counted[5] = "ab";
  // The limit applies to the appended part, not to the total: 2 present + 2 taken + terminator =
  // 5.
  EXPECT_EQ(AsciiStrnCat(counted, 5, "cdef", 2), EFI_SUCCESS);
  EXPECT_EQ(std::string(counted), "abcd");
}

TEST(AsciiCompare, BytesCompareUnsigned) {
  struct Case {
    const CHAR8 *first;
    const CHAR8 *second;
    // The expected value is the difference of the first two bytes that differ, not just its sign.
    // For "ab" against "abc" the terminator meets 'c', which gives 0 - 0x63.
    INTN exact;
    // Folding goes to upper case before subtracting, so 'a' counts as 0x41 and 'c' as 0x43. The
    // byte 0xE9 stays as it is and ranks above 'a'; read as signed it would be negative and rank
    // below.
    INTN folded;
  } cases[] = {
      {"abc", "abc", 0, 0},
      {"abc", "abd", -1, -1},
      {"\xE9", "a", 0xE9 - 0x61, 0xE9 - 0x41},
      {"Hello", "hELLO", 'H' - 'h', 0},
      {"ab", "abc", -0x63, -0x43},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(AsciiStrCmp(c.first, c.second), c.exact);
    EXPECT_EQ(AsciiStriCmp(c.first, c.second), c.folded);
  }
  // The limit of 3 ends the comparison before 'x' meets 'y'. With 4 in the next check the last
  // pair is reached and compared as upper case.
  EXPECT_EQ(AsciiStrnCmp("abcx", "abcy", 3), 0);
  EXPECT_EQ(AsciiStrniCmp("ABCx", "abcy", 4), 'X' - 'Y');
}

TEST(AsciiSearch, FindsCharactersAndSubstrings) {
  const CHAR8 *text = "key=value";
  EXPECT_EQ(AsciiStrChr(text, '=') - text, 3);
  EXPECT_EQ(AsciiStrChr(text, '#'), nullptr);
  EXPECT_EQ(AsciiStrStr(text, "val") - text, 4);
  // "va" matches before 'l' differs from 'x', so a partial match must not be reported.
  EXPECT_EQ(AsciiStrStr(text, "vax"), nullptr);
}

TEST(AsciiCase, FoldsOnlyLatinLetters) {
  // A byte above 0x7F passes through both conversions unchanged, even though 0xE9 is a letter in
  // Latin-1.
  CHAR8 text[] = "MiXeD-\xE9";
  EXPECT_EQ(std::string(AsciiStrToUpper(text)), "MIXED-\xE9");
  EXPECT_EQ(std::string(AsciiStrToLower(text)), "mixed-\xE9");
}

TEST(AsciiToUcs2, WidensEveryByte) {
  struct Case {
    // Counted in CHAR16 elements, not bytes, with the terminator included.
    UINTN count;
    const CHAR8 *source;
    EFI_STATUS status;
    std::u16string result;
  } cases[] = {
      {5, "abc\xE9", EFI_SUCCESS, u"abc\u00E9"},  // exactly full
      {4, "abc\xE9", EFI_BUFFER_TOO_SMALL, u""},
      {1, "", EFI_SUCCESS, u""},
      {4, nullptr, EFI_INVALID_PARAMETER, u""},
  };
  for (const Case &c : cases) {
    // The extra element past the capacity must still be u'X' after the call.
    std::vector<CHAR16> destination(c.count + 1, u'X');
    EXPECT_EQ(AsciiStrToStr(destination.data(), c.count, c.source), c.status);
    EXPECT_EQ(std::u16string(destination.data()), c.result);
    EXPECT_EQ(destination[c.count], u'X');
  }
}

TEST(Ucs2ToAscii, NarrowsAndMarksCharactersWithoutAnEightBitForm) {
  struct Case {
    UINTN count;
    const CHAR16 *source;
    EFI_STATUS status;
    std::string result;
  } cases[] = {
      {4, u"abc", EFI_SUCCESS, "abc"},  // exactly full
      {3, u"abc", EFI_BUFFER_TOO_SMALL, ""},
      {4, u"a\u00FFb", EFI_SUCCESS, "a\xFF" "b"},
      {4, u"a\u0100b", EFI_WARN_UNKNOWN_GLYPH, "a?b"},
      {2, u"\u20AC", EFI_WARN_UNKNOWN_GLYPH, "?"},
      {4, nullptr, EFI_INVALID_PARAMETER, ""},
  };
  for (const Case &c : cases) {
    std::vector<CHAR8> destination(c.count + 1, 'X');
    EXPECT_EQ(StrToAsciiStr(destination.data(), c.count, c.source), c.status);
    EXPECT_EQ(std::string(destination.data()), c.result);
    EXPECT_EQ(destination[c.count], 'X');
  }
}

}  // namespace
