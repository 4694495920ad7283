// Start-up option sets: whether the banner shows, whether the startup script's countdown
// runs and the script with it, how the run ends and which variables the shell writes.
#include <gtest/gtest.h>

#include "shell_machine.h"

namespace shell_test {
namespace {

// The text as the shell prints it, compared through HasLine in the option tests and as the first
// output line in StartupBanner. A new shell version string has to be changed here once.
constexpr const char *BannerLine = "UEFI Interactive Shell v2.2";
constexpr const char *CountdownStart = "Press ESC in ";

// The startup script every run finds on the first volume.
constexpr const char *StartupScript = "testcmd 0 fromstartup\r\n";
// testcmd reports its arguments by index, so the script's "testcmd 0 fromstartup" yields
// argv[1]=<0> and argv[2]=<fromstartup>. No row below passes fromstartup itself, so this line can
// only come from the script.
constexpr const char *StartupScriptRan = "argv[2]=<fromstartup>";

// One run and its expected result. The flags banner, countdown and script are compared in both
// directions, so false demands absence, while shown can only demand presence.
struct StartupCase {
  const char *name;
  std::vector<std::string> arguments;
  bool banner;
  bool countdown;
  bool script;
  EFI_STATUS status;
  bool waits_at_prompt;
  std::vector<std::string> shown;  // lines the run must show
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartupCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

// Rows differ from each other by few options, so a failing pair points at one of them. The
// countdown starts at 5 by default and at 2 for "-delay :2". After "-delay abc" the word abc is
// taken as the file to run, which is why the startup script does not run there. With -exit the
// command's result becomes the shell's: "testcmd 5" ends as EFI_ERROR_BIT | 5, "testcmd 0" as
// EFI_SUCCESS. Under -startup the named "testcmd 3" is dropped, so its 3 must not reach the
// status.
const StartupCase StartupCases[] = {
    {"NoStartupNoConsoleIn", {"-nostartup", "-noconsolein"}, true, false, false, EFI_SUCCESS, false, {}},
    {"NoVersion", {"-noversion", "-nostartup", "-noconsolein"}, false, false, false, EFI_SUCCESS, false, {}},
    {"OptionsInAnyCase", {"-NoVersion", "-NOSTARTUP", "-noConsoleIn"}, false, false, false, EFI_SUCCESS, false, {}},
    {"StartupCountdownRunsOutWithoutConsoleIn", {"-noconsolein"}, true, true, true, EFI_SUCCESS, false,
     {"Press ESC in 5 seconds to skip startup.nsh or any other key to continue.",
      "Press ESC in 1 seconds to skip startup.nsh or any other key to continue."}},
    {"NoInterruptMeansNoCountdown", {"-nointerrupt", "-delay", "3", "-noconsolein"}, true, false, true, EFI_SUCCESS, false,
     {}},
    {"DelayAfterColon", {"-DELAY", ":2", "-noconsolein"}, true, true, true, EFI_SUCCESS, false,
     {"Press ESC in 2 seconds to skip startup.nsh or any other key to continue."}},
    {"DelayWithoutNumberNamesTheFile", {"-noconsolein", "-delay", "abc"}, true, false, false, EFI_SUCCESS, false,
     {"'abc' is not recognized as an internal or external command, operable program, or script file."}},
    {"UnknownOption", {"-x"}, false, false, false, EFI_INVALID_PARAMETER, false, {"The argument '-x' is incorrect."}},
    {"LoneDash", {"-nostartup", "-"}, false, false, false, EFI_INVALID_PARAMETER, false, {"The argument '-' is incorrect."}},
    {"PromptLoopWaitsForLines", {"-nostartup"}, true, false, false, EFI_TIMEOUT, true, {"Shell> "}},
    {"ExitAfterTheNamedCommand", {"-exit", "testcmd", "0"}, true, false, false, EFI_SUCCESS, false,
     {"argc=2", "argv[1]=<0>"}},
    {"ExitCarriesTheCommandsStatus", {"-exit", "testcmd", "5"}, true, false, false, EFI_ERROR_BIT | 5, false, {"argc=2"}},
    {"NamedFileArgumentsKeepTheirBlanks", {"-exit", "testcmd", "a b", "c"}, true, false, false, EFI_SUCCESS, false,
     {"argc=3", "argv[1]=<a b>", "argv[2]=<c>"}},
    {"StartupOptionWinsOverTheNamedFile", {"-startup", "-exit", "testcmd", "3"}, true, true, true, EFI_SUCCESS, false, {}},
};

class StartupOptions : public ::testing::TestWithParam<StartupCase> {};

// Each row gets a machine of its own, and startup.nsh is written even where it must not run. A
// false script flag therefore proves that the options held it back, not that the file was absent.
TEST_P(StartupOptions, BannerCountdownStatusAndOutput) {
  const StartupCase &c = GetParam();
  ShellMachine shell;
  shell.machine().WriteFile(0, "startup.nsh", StartupScript);
  ShellRun run = shell.Run(c.arguments);
  EXPECT_EQ(HasLine(run, BannerLine), c.banner) << run.transcript;
  // Matching by prefix leaves the number of seconds open; rows that care about it list the full
  // line in shown.
  EXPECT_EQ(!LinesStartingWith(run, CountdownStart).empty(), c.countdown) << run.transcript;
  EXPECT_EQ(HasLine(run, StartupScriptRan), c.script) << run.transcript;
  EXPECT_EQ(run.outcome.ended_waiting_for_keys, c.waits_at_prompt) << run.transcript;
  // A run that stops at the prompt is recognised by ended_waiting_for_keys instead, so the status
  // in such a row is not compared.
  if (!c.waits_at_prompt) EXPECT_EQ(run.outcome.status, c.status) << run.transcript;
  for (const std::string &line : c.shown) EXPECT_TRUE(HasLine(run, line)) << line << "\n" << run.transcript;
  // Absence cannot be put in shown, so this row needs its own check. The script prints
  // argv[1]=<0>; argv[1]=<3> could only come from the named command.
  if (c.name == std::string("StartupOptionWinsOverTheNamedFile")) EXPECT_FALSE(HasLine(run, "argv[1]=<3>"));
}

// The row's name becomes the end of the test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shell, StartupOptions, ::testing::ValuesIn(StartupCases),
                         [](const ::testing::TestParamInfo<StartupCase> &info) { return info.param.name; });

TEST(StartupBanner, NamesTheFirmwareAfterTheShell) {
  ShellMachine shell;
  ShellRun run = shell.Run({"-nostartup", "-noconsolein"});
  // ASSERT stops the test here, because the indexing below would read past the end of a shorter
  // output.
  ASSERT_GE(run.lines.size(), 3u) << run.transcript;
  EXPECT_EQ(run.lines[0], BannerLine);
  EXPECT_EQ(run.lines[1], "Varnel");
  EXPECT_EQ(run.lines[2], "UEFI v2.70 (Hosted Platform, 0x00010000)");
}

// A value of std::nullopt means that the variable must not exist, which is different from an empty
// one.
struct VariableCase {
  const char *name;
  std::vector<std::string> arguments;
  std::u16string variable;
  std::optional<std::string> value;
};
void PrintTo(const VariableCase &c, std::ostream *os) { *os << c.name; }

// lasterror holds the code without the error bit: "testcmd 5" leaves 0x5 here, though the same
// command line ends the shell with EFI_ERROR_BIT | 5. The last two rows differ by -nomap alone, so
// the 0x0 is the result of the start-up map.
const VariableCase VariableCases[] = {
    {"SupportLevel", {"-nostartup", "-noconsolein"}, u"uefishellsupport", "3"},
    {"ShellVersion", {"-nostartup", "-noconsolein"}, u"uefishellversion", "2.2"},
    {"UefiVersion", {"-nostartup", "-noconsolein"}, u"uefiversion", "2.70"},
    {"NestingAllowed", {"-nostartup", "-noconsolein"}, u"nonesting", "False"},
    {"NestingRefused", {"-nonest", "-nostartup", "-noconsolein"}, u"nonesting", "True"},
    // The profiles of the command sets the shell has: the driver-model set's and bcfg's.
    {"Profiles", {"-nostartup", "-noconsolein"}, u"profiles", ";Driver1;Debug1;"},
    {"LastErrorOfTheNamedCommand", {"-exit", "testcmd", "5"}, u"lasterror", "0x5"},
    {"LastErrorOfTheStartupMap", {"-nostartup", "-noconsolein"}, u"lasterror", "0x0"},
    {"NoLastErrorWithoutMap", {"-nomap", "-nostartup", "-noconsolein"}, u"lasterror", std::nullopt},
};

class StartupVariables : public ::testing::TestWithParam<VariableCase> {};

TEST_P(StartupVariables, AreWrittenVolatile) {
  const VariableCase &c = GetParam();
  ShellMachine shell;
  ShellRun run = shell.Run(c.arguments);
  uint32_t attributes = 0;
  // Read after the shell has ended: the variables have to outlive the run in the machine.
  std::optional<std::string> value = shell.ShellVariable(c.variable, &attributes);
  EXPECT_EQ(value, c.value) << run.transcript;
  // Equality rather than a bit test, so that a non-volatile or runtime attribute set in addition
  // also fails.
  if (value) EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
}

INSTANTIATE_TEST_SUITE_P(Shell, StartupVariables, ::testing::ValuesIn(VariableCases),
                         [](const ::testing::TestParamInfo<VariableCase> &info) { return info.param.name; });

// A plain TEST that runs once. The parameterised suite of the same name is registered under the
// Shell/ prefix, which keeps the two apart.
TEST(StartupVariables, BuiltinAliasesAreStoredVolatile) {
  ShellMachine shell;
  shell.Run({"-nostartup", "-noconsolein"});
  const std::pair<std::u16string, std::string> aliases[] = {
      {u"del", "rm"},   {u"dir", "ls"},   {u"copy", "cp"},  {u"md", "mkdir"},  {u"cd..", "cd .."}, {u"cd\\", "cd \\"},
      {u"ren", "mv"},   {u"move", "mv"},  {u"mount", "map"}, {u"cat", "type"}, {u"mem", "dmem"},
  };
  for (const auto &[alias, command] : aliases) {
    uint32_t attributes = 0;
    EXPECT_EQ(shell.AliasVariable(alias, &attributes), command);
    EXPECT_EQ(attributes, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  }
}

// The code given to exit arrives as a bare 5, without the error bit that "-exit testcmd 5"
// produces. The line after exit is there to show that the rest of the input is not run.
TEST(PromptLoop, EndsWithTheExitCommandsCode) {
  ShellMachine shell;
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "testcmd 0\nexit 5\ntestcmd 1\n");
  EXPECT_FALSE(run.outcome.ended_waiting_for_keys) << run.transcript;
  EXPECT_EQ(run.outcome.status, 5u) << run.transcript;
  EXPECT_TRUE(HasLine(run, "argv[1]=<0>")) << run.transcript;
  EXPECT_FALSE(HasLine(run, "argv[1]=<1>")) << run.transcript;
}

// The banner is missing although the command line does not ask for that, and -noconsolein from the
// command line still ends the run, so both sources of options take effect together.
TEST(ShellOpt, AddsItsOptionsToTheCommandLine) {
  ShellMachine shell;
  shell.SetShellVariable(u"ShellOpt", u"-noversion", EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ShellRun run = shell.Run({"-nostartup", "-noconsolein", "-nomap"});
  EXPECT_FALSE(HasLine(run, BannerLine)) << run.transcript;
  EXPECT_EQ(run.outcome.status, EFI_SUCCESS);
}

// The value is the same as in the test before and only the attributes differ, so the banner's
// return shows that the attributes decide.
TEST(ShellOpt, OneThatAnOperatingSystemCouldWriteIsIgnored) {
  ShellMachine shell;
  shell.SetShellVariable(u"ShellOpt", u"-noversion",
                         EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  ShellRun run = shell.Run({"-nostartup", "-noconsolein"});
  EXPECT_TRUE(HasLine(run, BannerLine)) << run.transcript;
}

// With an empty command line the variable's text is split into words like typed arguments: 4
// reaches testcmd as argv[1] and comes back as the shell's status.
TEST(ShellOpt, AloneGivesTheOptions) {
  ShellMachine shell;
  shell.SetShellVariable(u"ShellOpt", u"-exit testcmd 4", EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ShellRun run = shell.Run({});
  EXPECT_TRUE(HasLine(run, "argv[1]=<4>")) << run.transcript;
  EXPECT_EQ(run.outcome.status, EFI_ERROR_BIT | 4);
}

}  // namespace
}  // namespace shell_test
