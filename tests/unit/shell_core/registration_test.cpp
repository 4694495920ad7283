// Command registration: the sorted list, refused registrations, profiles, built-in
// aliases and the exit request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "shell/command_registration.h"

namespace {

// Checks the command list, the profile text, the alias list and the exit state, the last two of
// these texts and flags being read straight from gCommandSupport. Since that state is global, each
// test resets and initialises it first and frees it at the end, so nothing registered in one test
// reaches the next. Handler and HelpFile merely fill the registration call; no test here runs
// them.
SHELL_STATUS EFIAPI Handler(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return SHELL_SUCCESS; }
const CHAR16 *EFIAPI HelpFile() { return u"ShellCommands"; }

class RegistrationTest : public ShellCoreTest {
 protected:
  void SetUp() override {
    ResetCommandSupport();
    ASSERT_EQ(InitCommandSupport(), EFI_SUCCESS);
  }
  // This runs before the base destructor sets gBS to null, so freeing still has boot services.
  void TearDown() override { FreeCommandSupport(); }

  // The defaults, level 0 and an empty profile, let a test spell out just what it is about.
  static EFI_STATUS Add(const CHAR16 *name, UINT32 level = 0, const CHAR16 *profile = u"") {
    return AddCommandEntry(name, Handler, HelpFile, level, profile, TRUE, nullptr, 1);
  }
  // Copies the names in list order, so a comparison checks the sorting as well as the content.
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (CommandEntry &entry : RegisteredCommands()) names.emplace_back(entry.Name);
    return names;
  }
};

TEST_F(RegistrationTest, KeepsTheListInCollationOrder) {
  // Mixed case matters here: by character code "Bcfg" and "Map" would come before the lower-case
  // names.
  for (const CHAR16 *name : {u"ls", u"attrib", u"Map", u"cd", u"mkdir", u"date", u"Bcfg", u"exit"})
    ASSERT_EQ(Add(name), EFI_SUCCESS);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"attrib", u"Bcfg", u"cd", u"date", u"exit", u"ls", u"Map",
                                                  u"mkdir"}));
  ASSERT_NE(FindCommandEntry(u"MAP"), nullptr);
  EXPECT_EQ(std::u16string(FindCommandEntry(u"MAP")->Name), u"Map");
}

// Level 3 is accepted and level 4 refused. A refused registration leaves the list as it was.
TEST_F(RegistrationTest, RefusesDuplicatesInAnyCaseAndTooHighALevel) {
  EXPECT_EQ(Add(u"ls"), EFI_SUCCESS);
  EXPECT_EQ(Add(u"LS"), EFI_ALREADY_STARTED);
  EXPECT_EQ(Add(u"date", 3), EFI_SUCCESS);
  EXPECT_EQ(Add(u"future", 4), EFI_UNSUPPORTED);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"date", u"ls"}));
  EXPECT_TRUE(IsCommandKnown(u"Ls"));
  EXPECT_FALSE(IsCommandKnown(u"future"));
}

TEST_F(RegistrationTest, ProfilesAreListedOnceBetweenSemicolons) {
  // The text stays null until a command names a profile.
  EXPECT_EQ(gCommandSupport.ProfilesText, nullptr);
  Add(u"connect", 0, u"Driver1");
  Add(u"devices", 0, u"Driver1");
  Add(u"mm", 0, u"Debug1");
  Add(u"x", 0, u"Debug");  // found inside "Debug1": not added
  Add(u"ping", 0, u"network1");
  Add(u"ls");
  ASSERT_NE(gCommandSupport.ProfilesText, nullptr);
  EXPECT_EQ(std::u16string(gCommandSupport.ProfilesText), u";Driver1;Debug1;network1;");
}

TEST_F(RegistrationTest, BuiltinAliasesMatchByCommandOrAlias) {
  ASSERT_EQ(AddBuiltinAlias(u"ls", u"dir"), EFI_SUCCESS);
  ASSERT_EQ(AddBuiltinAlias(u"cd ..", u"cd.."), EFI_SUCCESS);
  ASSERT_EQ(AddBuiltinAlias(u"rm", u"del"), EFI_SUCCESS);
  std::vector<std::u16string> aliases;
  for (AliasEntry &entry : BuiltinAliases()) aliases.emplace_back(entry.Alias);
  // The order follows the alias, not the command: by command, "dir" for ls would come before "del"
  // for rm.
  EXPECT_EQ(aliases, (std::vector<std::u16string>{u"cd..", u"del", u"dir"}));
  EXPECT_TRUE(MatchesBuiltinAlias(u"DIR"));
  EXPECT_TRUE(MatchesBuiltinAlias(u"rm"));
  // Whole names are compared, so "cd" matches neither "cd .." nor "cd..".
  EXPECT_FALSE(MatchesBuiltinAlias(u"cd"));
}

TEST_F(RegistrationTest, ExitRequestToggles) {
  EXPECT_FALSE(gCommandSupport.ExitPending);
  ToggleExitRequest(TRUE, 5);
  EXPECT_TRUE(gCommandSupport.ExitPending);
  EXPECT_TRUE(gCommandSupport.ExitOnlyScript);
  EXPECT_EQ(gCommandSupport.ExitStatusCode, 5u);
  // A second request withdraws the pending one and clears the script flag although it passes TRUE
  // again, yet its status code 7 replaces the 5.
  ToggleExitRequest(TRUE, 7);
  EXPECT_FALSE(gCommandSupport.ExitPending);
  EXPECT_FALSE(gCommandSupport.ExitOnlyScript);
  EXPECT_EQ(gCommandSupport.ExitStatusCode, 7u);
}

}  // namespace
