// Unicode Collation: wildcard matching, caseless comparison, case conversion and FAT
// names, checked against the protocol's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "efi_test/case_names.h"
#include "host/unicode_collation.h"

namespace {

// The matching, comparison and conversion tests call through the Collation2 instance; Collation is
// looked at only for its language code.
EFI_UNICODE_COLLATION_PROTOCOL *uc() { return host::UnicodeCollation::Collation2(); }

struct MatchCase {
  const char16_t *string;
  const char16_t *pattern;
  bool matches;
};

// Each row is one test. The row "abcabc" against "*bc" needs backtracking: the first "bc" leaves
// "abc" unread, so the star has to take "abca" before the rest fits.
const MatchCase kMatchCases[] = {
    // Plain characters compare without regard to case.
    {u"startup.nsh", u"startup.nsh", true},
    {u"STARTUP.NSH", u"startup.nsh", true},
    {u"startup.nsh", u"startup.ns", false},
    {u"startup.ns", u"startup.nsh", false},
    {u"", u"", true},
    // '*' matches zero or more characters.
    {u"", u"*", true},
    {u"anything", u"*", true},
    {u"shell.efi", u"*.efi", true},
    {u"shell.efi", u"*.EFI", true},
    {u"shell.efi.bak", u"*.efi", false},
    {u"a.b.c", u"*.*", true},
    {u"abc", u"a*c", true},
    {u"ac", u"a*c", true},
    {u"ab", u"a*c", false},
    {u"abcabc", u"*bc", true},
    {u"abc", u"a**c", true},
    // '?' matches exactly one character.
    {u"fs0", u"fs?", true},
    {u"fs", u"fs?", false},
    {u"fs10", u"fs?", false},
    {u"fs10", u"fs??", true},
    {u"x", u"?*", true},
    {u"", u"?*", false},
    // "[chars]" matches one character of the set, "[a-z]" one of the range.
    {u"b", u"[abc]", true},
    {u"d", u"[abc]", false},
    {u"B", u"[abc]", true},
    {u"m", u"[a-z]", true},
    {u"M", u"[a-z]", true},
    {u"5", u"[a-z]", false},
    {u"5", u"[0-9]", true},
    {u"x", u"[a-cx-z]", true},
    {u"d", u"[a-cx-z]", false},
    {u"-", u"[a-]", true},   // a '-' closing the set stands for itself
    {u"file3.txt", u"file[1-4].txt", true},
    {u"file5.txt", u"file[1-4].txt", false},
    {u"blk1:", u"BLK[0-9]*", true},
    {u"", u"[a]", false},
    {u"a", u"[a", false},    // a set without its ']' matches nothing
};

class MetaiMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MetaiMatchTable, FollowsTheWildcardRules) {
  const MatchCase &c = GetParam();
  // BOOLEAN is an integer type, so the result is compared with FALSE before it meets a bool. The
  // message narrows each unit to a char, which keeps ASCII rows readable.
  EXPECT_EQ(uc()->MetaiMatch(uc(), c.string, c.pattern) != FALSE, c.matches)
      << std::string(c.string, c.string + std::char_traits<char16_t>::length(c.string)) << " against "
      << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
}

// Several rows share a pattern, such as a*c, and gtest wants distinct test names within a suite,
// so the pattern alone cannot name a row.
INSTANTIATE_TEST_SUITE_P(Patterns, MetaiMatchTable, ::testing::ValuesIn(kMatchCases),
                         efi_test::NameBy<&MatchCase::pattern>);

TEST(UnicodeCollation, StriCollComparesWithoutRegardToCase) {
  struct Case {
    const char16_t *a;
    const char16_t *b;
    int sign;
  } cases[] = {
      {u"map", u"MAP", 0}, {u"abc", u"abd", -1}, {u"abd", u"ABC", 1}, {u"ab", u"abc", -1},
      {u"abc", u"ab", 1},  {u"", u"", 0},        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
  };
  for (const Case &c : cases) {
    INTN result = uc()->StriColl(uc(), c.a, c.b);
    // Only the sign of StriColl's result is checked, not its size: 5 becomes 1 - 0 = 1 and -3
    // becomes 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST(UnicodeCollation, StrLwrAndStrUprChangeLettersOnly) {
  // U+00D7, the multiplication sign, sits among the Latin-1 capitals. Adding 0x20 as for a letter
  // would turn it into U+00F7, so it must come through both calls unchanged.
  char16_t text[] = u"Fs0:\\EFI\\Boot-1 \u00c0\u00e9\u00d7";
  uc()->StrUpr(uc(), text);
  EXPECT_EQ(std::u16string(text), u"FS0:\\EFI\\BOOT-1 \u00c0\u00c9\u00d7");
  uc()->StrLwr(uc(), text);
  EXPECT_EQ(std::u16string(text), u"fs0:\\efi\\boot-1 \u00e0\u00e9\u00d7");
}

TEST(UnicodeCollation, FatToStrStopsAtTheSizeOrTheNul) {
  char16_t out[16];
  uc()->FatToStr(uc(), 8, "README  TXT", out);
  EXPECT_EQ(std::u16string(out), u"README  ");
  // The literal holds 6 bytes while the size says 11, so the NUL at index 2 has to end the read
  // before it leaves the array.
  uc()->FatToStr(uc(), 11, "AB\0CD", out);
  EXPECT_EQ(std::u16string(out), u"AB");
}

TEST(UnicodeCollation, StrToFatSubstitutesWhatFatCannotHold) {
  char fat[8];
  // Blanks are laid down before each call so that nothing from an earlier conversion can show in
  // the comparison.
  std::memset(fat, ' ', sizeof fat);
  EXPECT_EQ(uc()->StrToFat(uc(), u"BOOT", sizeof fat, fat), FALSE);
  EXPECT_EQ(std::string(fat, 8), "BOOT    ");
  std::memset(fat, ' ', sizeof fat);
  // TRUE reports a substitution: '+' and U+4E2D each become '_'.
  EXPECT_EQ(uc()->StrToFat(uc(), u"a+b\u4e2d", sizeof fat, fat), TRUE);
  EXPECT_EQ(std::string(fat, 8), "a_b_    ");
  std::memset(fat, ' ', sizeof fat);
  // The size counts characters stored, not read: the blank takes no slot, so 'm', 'y' and 'f' fill
  // all three. Dropping a character is not a substitution, hence FALSE.
  EXPECT_EQ(uc()->StrToFat(uc(), u"my file.x", 3, fat), FALSE);  // dots and blanks are dropped
  EXPECT_EQ(std::string(fat, 3), "myf");
}

TEST(UnicodeCollation, LanguagesOfBothVersions) {
  EXPECT_STREQ(host::UnicodeCollation::Collation2()->SupportedLanguages, "en");
  EXPECT_STREQ(host::UnicodeCollation::Collation()->SupportedLanguages, "eng");
}

}  // namespace
