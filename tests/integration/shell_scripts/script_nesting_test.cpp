// Scripts calling scripts stop at a fixed depth with a clear error, so that a script that
// calls itself cannot use up the firmware's stack.
#include <gtest/gtest.h>

#include <algorithm>

#include "script_session.h"

namespace {

constexpr int kMaxDepth = 64;

TEST(ScriptNesting, AScriptCallingItselfStopsAtTheLimit) {
  ScriptRun run = RunScripts({{"self.nsh", "@echo -off\necho level\nself.nsh\necho back\n"}},
                             "fs0:\nself.nsh\necho %lasterror%");
  Lines shown = After(run, "self.nsh");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "level"), kMaxDepth) << run.transcript;
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "Scripts are nested too deeply (64 levels): 'self.nsh' does not run."),
            shown.end())
      << run.transcript;
  // The innermost script stops on the refused call; each one around it goes on.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Script Error Status: Out of Resources (line number 3)"),
            shown.end())
      << run.transcript;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "back"), kMaxDepth - 1) << run.transcript;
  EXPECT_EQ(After(run, "echo %lasterror%"), Lines{"0x9"}) << run.transcript;
}

TEST(ScriptNesting, ScriptsBelowTheLimitRun) {
  std::map<std::string, std::string> files;
  for (int level = 1; level < kMaxDepth; ++level) {
    files["s" + std::to_string(level) + ".nsh"] = "@echo -off\ns" + std::to_string(level + 1) + ".nsh\n";
  }
  files["s" + std::to_string(kMaxDepth) + ".nsh"] = "@echo -off\necho deepest\n";
  ScriptRun run = RunScripts(files, "fs0:\ns1.nsh");
  EXPECT_EQ(After(run, "s1.nsh"), Lines{"deepest"}) << run.transcript;
}

}  // namespace
