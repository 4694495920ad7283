// A shell started with "-exit" and a file ends with what that file returned, so that
// automation sees failures: a script's exit code, the error that stopped a script, a name
// that is nothing, an image's error status with its error bit.
#include <gtest/gtest.h>

#include "shell_volume.h"

namespace {

using shell_volume::HasLine;
using shell_volume::Session;
using shell_volume::ShellVolume;

constexpr EFI_STATUS kErrorBit = static_cast<EFI_STATUS>(1) << 63;

struct ExitCase {
  const char *name;
  const char *script;  // fs0:\t.nsh
  std::vector<std::string> named;  // what follows -exit
  EFI_STATUS status;
  const char *shown;  // a line the run shows, or null
};
void PrintTo(const ExitCase &c, std::ostream *os) { *os << c.name; }

const ExitCase ExitCases[] = {
    {"ScriptExitCode", "echo one\r\nexit 3\r\necho never\r\n", {"fs0:\\t.nsh"}, 3, "one"},
    {"ScriptExitOfTheScriptOnly", "exit /b 4\r\n", {"fs0:\\t.nsh"}, 4, nullptr},
    {"ScriptStoppedByAnError", "echo one\r\ngoto nolabel\r\necho never\r\n", {"fs0:\\t.nsh"}, EFI_ABORTED,
     "Script Error Status: Aborted (line number 2)"},
    {"ScriptThatRanToItsEnd", "echo one\r\n", {"fs0:\\t.nsh"}, EFI_SUCCESS, "one"},
    {"NameThatIsNothing", "", {"nosuch"}, EFI_NOT_FOUND, nullptr},
    {"ImageFailingWithTheErrorBit", "", {"fs0:\\child.EFI", "fail", "5"}, kErrorBit | 5, nullptr},
};

class ExitOption : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitOption, EndsTheShellWithWhatTheFileReturned) {
  const ExitCase &c = GetParam();
  ShellVolume volume;
  volume.WriteFile("t.nsh", c.script);
  std::vector<std::string> arguments = {"-nostartup", "-noversion", "-nomap", "-exit"};
  arguments.insert(arguments.end(), c.named.begin(), c.named.end());
  Session session = volume.Run({}, arguments);
  EXPECT_FALSE(session.outcome.ended_waiting_for_keys) << session.transcript;
  EXPECT_EQ(session.outcome.status, c.status) << session.transcript;
  if (c.shown != nullptr) EXPECT_TRUE(HasLine(session, c.shown)) << session.transcript;
  EXPECT_FALSE(HasLine(session, "never")) << session.transcript;
}

INSTANTIATE_TEST_SUITE_P(Files, ExitOption, ::testing::ValuesIn(ExitCases),
                         [](const ::testing::TestParamInfo<ExitCase> &info) { return info.param.name; });

}  // namespace
