/*
 * Boots the shell once per call on a new test machine and turns what its console showed into lines
 * a test can compare. Files must be written and keys queued before the boot, since the typed lines
 * are all the input the shell gets. The resulting transcript is then cut at the prompt line where
 * a given command was entered.
 */
#include "script_session.h"

#include <gtest/gtest.h>

#include "efi_test/shell_session.h"

namespace {

using efi_test::SplitLines;

// "Shell> " or a current directory's "FS0:\> ".
bool IsPromptLine(const std::string &Line, const std::string &Typed) {
  for (const char *prompt : {"Shell> ", "FS0:\\> "}) {
    if (Line == prompt + Typed) return true;
  }
  return false;
}

}  // namespace

ScriptRun RunScripts(const std::map<std::string, std::string> &Files, const std::string &Keys,
                     const std::vector<std::string> &Options) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  EXPECT_TRUE(machine.ok()) << machine.error();
  // Volume 0 is the one the shell shows as fs0:.
  for (const auto &[name, bytes] : Files) machine.WriteFile(0, name, bytes);
  EXPECT_TRUE(machine.TypeKeys(Keys)) << machine.error();
  ScriptRun run;
  run.outcome = machine.Boot(SHELL_IMAGE, Options);
  run.transcript = machine.Transcript();
  return run;
}

Lines After(const ScriptRun &Run, const std::string &Typed) {
  Lines lines = SplitLines(Run.transcript);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsPromptLine(lines[i], Typed)) continue;
    // The first matching prompt line counts, so a command entered twice yields everything after
    // its first use, later prompts included.
    Lines after(lines.begin() + i + 1, lines.end());
    if (!after.empty() && IsPromptLine(after.back(), "")) after.pop_back();
    return after;
  }
  ADD_FAILURE() << "no prompt line for \"" << Typed << "\" in:\n" << Run.transcript;
  return {};
}

std::string Ucs2File(const std::u16string &Text) {
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : Text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}
