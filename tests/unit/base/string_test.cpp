// UCS-2 string routines: lengths, bounded copies and concatenations, comparisons,
// searches and case folding, at and past their bounds.
#include "base/string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A string of Count copies of Char.
std::u16string Repeat(UINTN Count, CHAR16 Char = u'a') { return std::u16string(Count, Char); }

// A destination of Count characters followed by two guard characters, all 'X' at first.
struct Destination {
  // The two extra characters lie past the count that the tests pass on, so a write beyond it
  // changes a guard. Nothing here is terminated yet: Text() reads up to the first zero, which the
  // call under test or the test itself must have written.
  explicit Destination(UINTN Count) : count(Count), chars(Count + 2, u'X') {}
  CHAR16 *Data() { return chars.data(); }
  std::u16string Text() const { return std::u16string(chars.data()); }
  bool GuardsIntact() const { return chars[count] == u'X' && chars[count + 1] == u'X'; }
  UINTN count;
  std::vector<CHAR16> chars;
};

// The size includes the terminator at two bytes a character: "hello" gives (5 + 1) * 2 = 12. Null
// gives size 0, which tells it apart from an empty string with size 2.
TEST(StringLength, CountsCharactersAndBytes) {
  struct Case {
    const CHAR16 *text;
    UINTN length;
    UINTN size;
  } cases[] = {
      {u"", 0, 2},
      {u"a", 1, 4},
      {u"hello", 5, 12},
      {nullptr, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StrLen(c.text), c.length);
    EXPECT_EQ(StrSize(c.text), c.size);
  }
}

TEST(StringLength, StringAtTheBoundCountsAndOneLongerIsAnError) {
  std::u16string atBound = Repeat(1000000);
  EXPECT_EQ(StrLen(atBound.c_str()), 1000000u);
  // (1000000 + 1) * 2 bytes, terminator included.
  EXPECT_EQ(StrSize(atBound.c_str()), 2000002u);

  std::u16string overBound = Repeat(1000001);
  // The error looks like an empty string to StrLen; only StrSize differs, with 0 instead of 2.
  EXPECT_EQ(StrLen(overBound.c_str()), 0u);
  EXPECT_EQ(StrSize(overBound.c_str()), 0u);
  // StrnLen goes by the bound its caller passes and not by the fixed limit of 1000000.
  EXPECT_EQ(StrnLen(overBound.c_str(), 1000001), 1000001u);
}

TEST(StringLength, BoundedLengthStopsAtTheBound) {
  // There is no zero in this array, so with a bound of 3 the count has to end without looking at a
  // fourth character.
  const CHAR16 unterminated[3] = {u'a', u'b', u'c'};
  struct Case {
    const CHAR16 *text;
    UINTN bound;
    UINTN length;
  } cases[] = {
      {u"hello", 3, 3}, {u"hi", 10, 2}, {u"hi", 0, 0}, {unterminated, 3, 3}, {nullptr, 5, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(StrnLen(c.text, c.bound), c.length);
}

TEST(StringCopy, FitsExactlyOrFailsLeavingAnEmptyDestination) {
  // The count is the capacity in characters with the terminator included, so the five letters of
  // "hello" need 6. The failing rows still end in a terminated, empty destination.
  struct Case {
    UINTN count;
    const CHAR16 *source;
    EFI_STATUS status;
    const CHAR16 *result;
  } cases[] = {
      {6, u"hello", EFI_SUCCESS, u"hello"},           // exactly full
      {5, u"hello", EFI_BUFFER_TOO_SMALL, u""},       // one short
      {1, u"", EFI_SUCCESS, u""},
      {1, u"a", EFI_BUFFER_TOO_SMALL, u""},
      {8, nullptr, EFI_INVALID_PARAMETER, u""},
  };
  for (const Case &c : cases) {
    Destination destination(c.count);
    EXPECT_EQ(StrCpy(destination.Data(), c.count, c.source), c.status);
    EXPECT_EQ(destination.Text(), c.result);
    EXPECT_TRUE(destination.GuardsIntact());
  }
}

TEST(StringCopy, RefusesWhatCannotBeWritten) {
  Destination destination(4);
  EXPECT_EQ(StrCpy(destination.Data(), 0, u"a"), EFI_INVALID_PARAMETER);
  // The character is checked directly because Text() would find no terminator here.
  EXPECT_EQ(destination.chars[0], u'X');  // a zero count leaves nothing to terminate
  EXPECT_EQ(StrCpy(nullptr, 4, u"a"), EFI_INVALID_PARAMETER);

  CHAR16 text[10] = u"abc";
  // The source with its terminator fills text[0] to text[3] and the destination starts at text[1],
  // so copying forward would overwrite characters not yet read.
  EXPECT_EQ(StrCpy(text + 1, 9, text), EFI_INVALID_PARAMETER);  // overlapping
}

TEST(StringCopy, SourceAtTheBoundCopiesAndOneLongerIsRefused) {
  std::u16string atBound = Repeat(1000000);
  Destination fits(1000001);
  EXPECT_EQ(StrCpy(fits.Data(), 1000001, atBound.c_str()), EFI_SUCCESS);
  EXPECT_EQ(fits.Text(), atBound);
  EXPECT_TRUE(fits.GuardsIntact());

  std::u16string overBound = Repeat(1000001);
  // There is room for the 1000002 characters needed, so the refusal comes from the length limit,
  // and the status is EFI_INVALID_PARAMETER rather than EFI_BUFFER_TOO_SMALL.
  Destination roomy(1000010);
  EXPECT_EQ(StrCpy(roomy.Data(), 1000010, overBound.c_str()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(roomy.Text(), u"");
}

TEST(StringCopy, CountedCopyTakesAtMostCountCharacters) {
  const CHAR16 unterminated[3] = {u'a', u'b', u'c'};
  // The terminator comes on top of what is taken: 3 characters need a count of 4. A source that
  // ends sooner, such as "hi" with a take of 5, stops the copy at its own terminator.
  struct Case {
    UINTN count;
    const CHAR16 *source;
    UINTN take;
    EFI_STATUS status;
    const CHAR16 *result;
  } cases[] = {
      {4, u"hello", 3, EFI_SUCCESS, u"hel"},  // exactly full
      {3, u"hello", 3, EFI_BUFFER_TOO_SMALL, u""},
      {10, u"hi", 5, EFI_SUCCESS, u"hi"},
      {10, u"hello", 0, EFI_SUCCESS, u""},
      {4, unterminated, 3, EFI_SUCCESS, u"abc"},  // reads no further than it takes
  };
  for (const Case &c : cases) {
    Destination destination(c.count);
    EXPECT_EQ(StrnCpy(destination.Data(), c.count, c.source, c.take), c.status);
    EXPECT_EQ(destination.Text(), c.result);
    EXPECT_TRUE(destination.GuardsIntact());
  }
}

TEST(StringConcatenation, AppendsOrLeavesTheDestinationAsItWas) {
  // The count covers the whole destination, not the space left in it: "he" and "llo" need 2 + 3 +
  // 1 = 6. Unlike a failed copy, a failed append in this table keeps the text that was there.
  struct Case {
    UINTN count;
    const CHAR16 *initial;
    const CHAR16 *source;
    UINTN take;  // 0: the whole source (StrCat)
    EFI_STATUS status;
    const CHAR16 *result;
  } cases[] = {
      {6, u"he", u"llo", 0, EFI_SUCCESS, u"hello"},  // exactly full
      {5, u"he", u"llo", 0, EFI_BUFFER_TOO_SMALL, u"he"},
      {3, u"he", u"", 0, EFI_SUCCESS, u"he"},
      {8, u"he", nullptr, 0, EFI_INVALID_PARAMETER, u"he"},
      {5, u"he", u"llo", 2, EFI_SUCCESS, u"hell"},  // exactly full
      {4, u"he", u"llo", 2, EFI_BUFFER_TOO_SMALL, u"he"},
      {8, u"", u"abc", 9, EFI_SUCCESS, u"abc"},
  };
  for (const Case &c : cases) {
    Destination destination(c.count);
    // The + 1 brings the terminator along; the append needs it to find the end of the text among
    // the 'X' characters.
    std::copy(c.initial, c.initial + StrLen(c.initial) + 1, destination.chars.begin());
    EFI_STATUS status = c.take ? StrnCat(destination.Data(), c.count, c.source, c.take)
                               : StrCat(destination.Data(), c.count, c.source);
    EXPECT_EQ(status, c.status) << static_cast<const void *>(c.source);
    EXPECT_EQ(destination.Text(), c.result);
    EXPECT_TRUE(destination.GuardsIntact());
  }
}

TEST(StringConcatenation, DestinationWithoutTerminatorInItsCountIsEmptied) {
  CHAR16 text[8] = u"hello";
  // The first 3 characters are "hel" with no zero among them, so there is no end to append at.
  // This failure empties the destination instead of keeping it.
  EXPECT_EQ(StrCat(text, 3, u"x"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(text[0], 0);
}

TEST(StringConcatenation, ResultPastTheBoundIsRefused) {
  Destination destination(1000010);
  std::u16string start = Repeat(999999);
  std::copy(start.begin(), start.end(), destination.chars.begin());
  // The copy above brings only the characters of start, so the terminator is set by hand.
  destination.chars[999999] = 0;

  // 999999 + 2 is one past the limit although the count has room for it. The same append with one
  // character lands exactly on 1000000 and succeeds, which also shows that the refusal left the
  // text usable.
  EXPECT_EQ(StrCat(destination.Data(), 1000010, u"bc"), EFI_INVALID_PARAMETER);
  EXPECT_EQ(StrLen(destination.Data()), 999999u);
  EXPECT_EQ(StrCat(destination.Data(), 1000010, u"b"), EFI_SUCCESS);
  EXPECT_EQ(StrLen(destination.Data()), 1000000u);
}

TEST(StringConcatenation, AppendingAStringToItselfIsRefused) {
  CHAR16 text[20] = u"abc";
  // The first character appended would replace the terminator that marks the end of the source, so
  // source and destination may not be the same string.
  EXPECT_EQ(StrCat(text, 20, text), EFI_INVALID_PARAMETER);
  EXPECT_EQ(std::u16string(text), u"abc");
}

// The result is the first code unit minus the second, not just -1, 0 or 1, and null compares like
// an empty string. The direction of folding can change the sign: "_" against "a" is 0x5F - 0x61 =
// -2 exactly, but 0x5F - 0x41 = 30 once 'a' has become 'A'.
TEST(StringCompare, GivesTheDifferenceOfTheFirstDifferingCharacters) {
  struct Case {
    const CHAR16 *first;
    const CHAR16 *second;
    INTN exact;
    INTN folded;
  } cases[] = {
      {u"abc", u"abc", 0, 0},
      {u"abc", u"abd", -1, -1},
      {u"abd", u"abc", 1, 1},
      {u"ab", u"abc", -0x63, -0x43},  // the terminator against 'c' / 'C'
      {u"", u"", 0, 0},
      {nullptr, u"", 0, 0},
      {nullptr, u"a", -0x61, -0x41},
      {u"\xFFFF", u"a", 0xFFFF - 0x61, 0xFFFF - 0x41},  // unsigned code units
      {u"HeLLo", u"hello", 'H' - 'h', 0},
      {u"_", u"a", 0x5F - 0x61, 0x5F - 0x41},  // folding goes to upper case
      {u"\u00E9", u"\u00C9", 0x20, 0x20},       // only A-Z and a-z fold
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StrCmp(c.first, c.second), c.exact);
    EXPECT_EQ(StriCmp(c.first, c.second), c.folded);
  }
}

TEST(StringCompare, CountedComparisonLooksAtCountCharacters) {
  // The count is an upper limit: "ab" against "abc" with 10 ends at the terminator and gives 0 -
  // 0x63. A count of 0 compares nothing and gives 0.
  struct Case {
    const CHAR16 *first;
    const CHAR16 *second;
    UINTN count;
    INTN exact;
    INTN folded;
  } cases[] = {
      {u"abcx", u"abcy", 3, 0, 0},
      {u"abcx", u"abcy", 4, -1, -1},
      {u"a", u"b", 0, 0, 0},
      {u"HELLOx", u"helloy", 5, 'H' - 'h', 0},
      {u"ab", u"abc", 10, -0x63, -0x43},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(StrnCmp(c.first, c.second, c.count), c.exact);
    EXPECT_EQ(StrniCmp(c.first, c.second, c.count), c.folded);
  }
}

TEST(StringCompare, StringsAtTheBoundCompareInFull) {
  std::u16string first = Repeat(1000000);
  std::u16string second = first;
  EXPECT_EQ(StrCmp(first.c_str(), second.c_str()), 0);
  // This is the last character before the terminator, so a comparison that stopped one short of
  // the limit would call the strings equal.
  second[999999] = u'b';
  EXPECT_EQ(StrCmp(first.c_str(), second.c_str()), -1);
}

TEST(StringSearch, FindsCharacters) {
  const CHAR16 *text = u"hello";
  // The terminator counts as a character that can be found: searching for 0 gives offset 5, the
  // end of "hello".
  struct Case {
    CHAR16 wanted;
    int offset;  // -1: not found
  } cases[] = {{u'h', 0}, {u'l', 2}, {u'o', 4}, {u'z', -1}, {0, 5}};
  for (const Case &c : cases) {
    const CHAR16 *found = StrChr(text, c.wanted);
    EXPECT_EQ(found ? found - text : -1, c.offset);
  }
  EXPECT_EQ(StrChr(static_cast<const CHAR16 *>(nullptr), u'a'), nullptr);
}

TEST(StringSearch, FindsSubstrings) {
  // In "aaab" the search for "aab" matches two characters at offset 0 and then fails, so it has to
  // start again at offset 1 and not after the matched part. An empty search matches at 0, a null
  // one nowhere.
  struct Case {
    const CHAR16 *text;
    const CHAR16 *search;
    int offset;  // -1: not found
  } cases[] = {
      {u"hello world", u"o w", 4}, {u"hello", u"", 0},  {u"hello", u"hello", 0}, {u"hello", u"hello!", -1},
      {u"aaab", u"aab", 1},        {u"", u"a", -1},      {u"abc", u"c", 2},       {u"abc", nullptr, -1},
  };
  for (const Case &c : cases) {
    const CHAR16 *found = StrStr(c.text, c.search);
    EXPECT_EQ(found ? found - c.text : -1, c.offset);
  }
}

TEST(StringSearch, OverLongStringIsNotSearched) {
  std::u16string overBound = Repeat(1000001);
  // The wanted character comes first, so a null result shows that the length is checked before the
  // search begins.
  overBound[0] = u'b';
  EXPECT_EQ(StrChr(overBound.c_str(), u'b'), nullptr);
  EXPECT_EQ(StrStr(overBound.c_str(), u"b"), nullptr);
}

TEST(StringCase, FoldsOnlyLatinLetters) {
  // The text is held in arrays because the conversion writes into the string it is given. U+00E9
  // has an upper-case form, U+00C9, but lies outside a-z and stays as it is.
  CHAR16 upper[] = u"abc-XYZ-\u00E9";
  EXPECT_EQ(std::u16string(StrToUpper(upper)), u"ABC-XYZ-\u00E9");
  CHAR16 lower[] = u"ABC-xyz-\u00C9";
  EXPECT_EQ(std::u16string(StrToLower(lower)), u"abc-xyz-\u00C9");
  EXPECT_EQ(CharToUpper(u'q'), u'Q');
  // '@' is 0x40, directly below 'A' at 0x41, and so tests the lower edge of the range.
  EXPECT_EQ(CharToLower(u'@'), u'@');
}

TEST(StringCase, OverLongStringIsLeftUnchanged) {
  std::u16string overBound = Repeat(1000001);
  StrToUpper(overBound.data());
  // A conversion that ran up to the limit and then gave up would have left 'A' here.
  EXPECT_EQ(overBound[0], u'a');
}

}  // namespace
