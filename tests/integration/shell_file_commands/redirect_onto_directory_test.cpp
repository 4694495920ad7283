// Output redirected onto a directory, for every output operator and onto an empty and a
// full directory: refused before anything is opened or deleted, with "Unable to redirect
// file.", the command not run, "lasterror" holding the failure and the directory as it was.
#include <gtest/gtest.h>

#include "file_session.h"

namespace {

using Tree = std::map<std::string, std::string>;

struct DirectoryCase {
  const char *operator_text;
  bool holds_files;
};

class RedirectOntoDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(RedirectOntoDirectory, IsRefusedAndLeavesItAsItWas) {
  host::TestMachine machine(FileMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  Tree before = {{"target", "<dir>"}};
  if (GetParam().holds_files) {
    before.insert({{"target/kept.txt", "kept"}, {"target/sub", "<dir>"}, {"target/sub/deep.txt", "deep"}});
  }
  MakeTree(machine.VolumeFolder(0), before);
  const std::string typed = std::string("echo shown ") + GetParam().operator_text + " target";
  SessionResult result = RunSession(machine, typed + "\necho %lasterror%");
  EXPECT_EQ(OutputOf(result, typed), (Lines{"Unable to redirect file.", "Command Error Status: Invalid Parameter"}))
      << result.transcript;
  EXPECT_EQ(LastErrorAt(result), "0x2") << result.transcript;
  EXPECT_EQ(ReadTree(machine.VolumeFolder(0)), before) << result.transcript;
}

const char *const kOutputOperators[] = {">", "1>", ">a", "1>a", ">>", "1>>", ">>a", "1>>a", "2>", "2>>", "2>a"};

std::vector<DirectoryCase> AllCases() {
  std::vector<DirectoryCase> cases;
  for (const char *op : kOutputOperators) {
    cases.push_back({op, false});
    cases.push_back({op, true});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<DirectoryCase> &Info) {
  std::string name;
  for (const char *c = Info.param.operator_text; *c != 0; ++c) {
    name += *c == '>' ? "Gt" : *c == '1' ? "One" : *c == '2' ? "Two" : "A";
  }
  return name + (Info.param.holds_files ? "Full" : "Empty");
}

INSTANTIATE_TEST_SUITE_P(EveryOutputOperator, RedirectOntoDirectory, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
