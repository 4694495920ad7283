// Tab completion of file names in the line editor: the match replaces the end of the word,
// names with blanks come in double quotes, further Tabs go round the matches, and after
// cd only directories are offered.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell_session.h"

namespace {

// The last screen row that begins with the prompt and Prefix.
std::string LastRow(const SessionResult &Result, const std::string &Prefix) {
  std::string found;
  for (const std::string &row : Result.screen)
    if (row.rfind("Shell> " + Prefix, 0) == 0 || row.rfind("FS0:\\> " + Prefix, 0) == 0) found = row;
  return found;
}

class TabCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    host::TestMachineOptions options;
    options.idle_limit_ms = 100;
    machine_ = std::make_unique<host::TestMachine>(options);
    ASSERT_TRUE(machine_->ok()) << machine_->error();
    machine_->WriteFile(0, "alpha.txt", "alpha text\n");
    machine_->WriteFile(0, "bfile.txt", "b\n");
    machine_->WriteFile(0, "c1.txt", "1\n");
    machine_->WriteFile(0, "c2.txt", "2\n");
    std::filesystem::create_directories(machine_->VolumeFolder(0) / "bdir");
    std::filesystem::create_directories(machine_->VolumeFolder(0) / "my dir");
  }
  SessionResult Run(const std::string &Keys) { return RunShell(*machine_, Keys); }

  std::unique_ptr<host::TestMachine> machine_;
};

TEST_F(TabCompletion, CompletesTheLastPartOfAName) {
  SessionResult result = Run("type fs0:\\al{tab}");
  EXPECT_EQ(LastRow(result, "type"), "Shell> type fs0:\\alpha.txt");
  EXPECT_NE(result.transcript.find("\nalpha text\n"), std::string::npos) << result.transcript;
}

TEST_F(TabCompletion, QuotesANameWithABlank) {
  SessionResult result = Run("echo fs0:\\my{tab}");
  EXPECT_EQ(LastRow(result, "echo"), "Shell> echo fs0:\\\"my dir\"");
  // The quotes hold the name together as one word; echo shows it without them.
  EXPECT_NE(result.transcript.find("\nfs0:\\my dir\n"), std::string::npos) << result.transcript;
}

TEST_F(TabCompletion, FurtherTabsGoRoundTheMatches) {
  SessionResult once = Run("echo fs0:\\c{tab}{noenter}");
  SessionResult twice = Run("echo fs0:\\c{tab}{tab}{noenter}");
  SessionResult thrice = Run("echo fs0:\\c{tab}{tab}{tab}{noenter}");
  std::string first = LastRow(once, "echo");
  std::string second = LastRow(twice, "echo");
  EXPECT_TRUE(first == "Shell> echo fs0:\\c1.txt" || first == "Shell> echo fs0:\\c2.txt") << first;
  EXPECT_TRUE(second == "Shell> echo fs0:\\c1.txt" || second == "Shell> echo fs0:\\c2.txt") << second;
  EXPECT_NE(first, second);
  EXPECT_EQ(LastRow(thrice, "echo"), first);
}

TEST_F(TabCompletion, AfterCdOnlyDirectoriesAreOffered) {
  SessionResult result = Run("cd fs0:\\b{tab}{noenter}");
  EXPECT_EQ(LastRow(result, "cd"), "Shell> cd fs0:\\bdir");
  SessionResult other = Run("echo fs0:\\b{tab}{tab}{noenter}");
  std::string row = LastRow(other, "echo");
  // Without cd both the file and the directory come round.
  SessionResult one = Run("echo fs0:\\b{tab}{noenter}");
  EXPECT_NE(LastRow(one, "echo"), row);
}

TEST_F(TabCompletion, ANameWithoutAMappingIsLookedUpInTheCurrentDirectory) {
  SessionResult result = Run("fs0:\ntype alp{tab}");
  EXPECT_NE(result.transcript.find("\nalpha text\n"), std::string::npos) << result.transcript;
}

TEST_F(TabCompletion, NoMatchLeavesTheLine) {
  SessionResult result = Run("echo fs0:\\zz{tab}{noenter}");
  EXPECT_EQ(LastRow(result, "echo"), "Shell> echo fs0:\\zz");
}

TEST_F(TabCompletion, AnotherKeyEndsTheRun) {
  // After a key other than Tab, the next Tab starts over from the word now on the line.
  SessionResult result = Run("echo fs0:\\c{tab}{bs}{bs}{bs}{bs}{bs}{tab}{noenter}");
  std::string row = LastRow(result, "echo");
  EXPECT_TRUE(row == "Shell> echo fs0:\\c1.txt" || row == "Shell> echo fs0:\\c2.txt") << row;
}

}  // namespace
