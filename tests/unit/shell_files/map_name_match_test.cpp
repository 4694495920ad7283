// Matching a device's mapping names against the map command's patterns.
#include <gtest/gtest.h>

#include <string>

#include "efi_test/case_names.h"
#include "hosted_shell_fixture.h"
#include "map_names.h"

namespace {

struct MatchCase {
  std::u16string list;
  std::u16string pattern;
  bool caseless;
  bool strip;
  bool matches;
  std::u16string matched;  // the name handed back
};

class MatchNameInListTest : public HostedShellTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchNameInListTest, MatchesAsTheRulesSay) {
  const MatchCase &c = GetParam();
  CHAR16 *matched = nullptr;
  EXPECT_EQ(MatchNameInList(c.list.c_str(), c.pattern.c_str(), c.caseless, c.strip, &matched) != FALSE, c.matches)
      << Narrow(c.list) << " ~ " << Narrow(c.pattern);
  EXPECT_EQ(std::u16string(matched != nullptr ? matched : u""), c.matched);
  if (matched != nullptr) gBS->FreePool(matched);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchNameInListTest,
    ::testing::Values(
        // Caseless wildcards over each name on its own.
        MatchCase{u"FS0:;HD0a65535a1:", u"hd*", true, false, true, u"HD0a65535a1:"},
        MatchCase{u"FS0:;HD0a65535a1:", u"fs0:", true, false, true, u"FS0:"},
        MatchCase{u"FS0:;HD0a65535a1:", u"fs?:", true, false, true, u"FS0:"},
        MatchCase{u"FS0:;HD0a65535a1:", u"fs[0-3]:", true, false, true, u"FS0:"},
        MatchCase{u"FS10:", u"fs1:", true, false, false, u""},
        // Without its ':' a name matches nothing unless a wildcard covers it.
        MatchCase{u"FS0:;HD0a65535a1:", u"fs0", true, false, false, u""},
        MatchCase{u"FS0:;HD0a65535a1:", u"fs0*", true, false, true, u"FS0:"},
        // Stripping removes the trailing digits and colons before the comparison.
        MatchCase{u"FS0:;HD0a65535a1:", u"FS", false, true, true, u"FS0:"},
        MatchCase{u"BLK12:", u"BLK", false, true, true, u"BLK12:"},
        MatchCase{u"FS0:;HD0a65535a1:", u"HD0a65535a", false, true, true, u"HD0a65535a1:"},
        // The exact comparison minds case; "FS" is no "BLK".
        MatchCase{u"fs0:", u"FS", false, true, false, u""}, MatchCase{u"FS0:", u"BLK", false, true, false, u""},
        // F* also takes the FS names once they are stripped.
        MatchCase{u"FS0:", u"F*", true, true, true, u"FS0:"}),
                         efi_test::NameBy<&MatchCase::pattern>);

TEST(IsMapNameTextTest, AcceptsLettersAndDigitsOnly) {
  EXPECT_TRUE(IsMapNameText(u"boot2", 5));
  EXPECT_TRUE(IsMapNameText(u"Fs9:", 3));  // the colon lies outside the length
  EXPECT_FALSE(IsMapNameText(u"a_b", 3));
  EXPECT_FALSE(IsMapNameText(u"a b", 3));
  EXPECT_FALSE(IsMapNameText(u"fs0:", 4));
}

}  // namespace
