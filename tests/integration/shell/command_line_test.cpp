// Command lines typed at the prompt: comments, quotes and carets, aliases, variables
// between percent signs, the help request, unknown commands and "lasterror".
#include <gtest/gtest.h>

#include "shell_machine.h"

namespace shell_test {
namespace {

struct LineCase {
  const char *name;
  std::string line;
  std::vector<std::string> shown;   // lines the run must show, in this order
  std::vector<std::string> absent;  // lines it must not show
};
// GoogleTest finds this by argument lookup, so it stays in the namespace of LineCase. Without it a
// failure would print the parameter as raw bytes.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// Before each line: the shell variable greeting = hello and the alias tc = testcmd.
const LineCase LineCases[] = {
    {"WordsAndQuotes", "testcmd 1 \"a b\" c", {"argc=4", "argv[1]=<1>", "argv[2]=<a b>", "argv[3]=<c>"}, {}},
    {"CaretMakesABlankOrdinary", "testcmd 0 a^ b", {"argc=3", "argv[2]=<a b>"}, {}},
    {"CaretKeepsAQuote", "testcmd 0 ^\"x", {"argc=3", "argv[2]=<\"x>"}, {}},
    {"CommentEndsTheLine", "testcmd 0 a # b c", {"argc=3", "argv[2]=<a>"}, {}},
    {"EscapedHashIsKept", "testcmd 0 a^#b", {"argc=3", "argv[2]=<a#b>"}, {}},
    {"CommentOnlyLine", "# nothing here", {}, {"argc=1"}},
    {"VariableIsReplaced", "testcmd 0 %greeting%", {"argv[2]=<hello>"}, {}},
    {"VariableInsideWord", "testcmd 0 x%greeting%y", {"argv[2]=<xhelloy>"}, {}},
    {"UndefinedVariableDisappears", "testcmd 0 a%nosuch%b", {"argc=3", "argv[2]=<ab>"}, {}},
    {"TwoVariablesSideBySide", "testcmd 0 %greeting%%greeting%", {"argv[2]=<hellohello>"}, {}},
    {"PercentBeforeAVariableStays", "testcmd 0 5%%greeting%", {"argv[2]=<5%hello>"}, {}},
    {"AdjacentPercentSignsStay", "testcmd 0 100%%", {"argv[2]=<100%%>"}, {}},
    {"EscapedPercentLosesItsCaret", "testcmd 0 ^%greeting^%", {"argv[2]=<%greeting%>"}, {}},
    {"NotAVariableName", "testcmd 0 %1x% %a-b%", {"argv[2]=<%1x%>", "argv[3]=<%a-b%>"}, {}},
    {"UndefinedVariableInQuotesDisappearsToo", "testcmd 0 \"a%nosuch%b\"", {"argv[2]=<ab>"}, {}},
    {"PercentSignsAcrossAQuoteStay", "testcmd 0 50% \"x%\"", {"argv[2]=<50%>", "argv[3]=<x%>"}, {}},
    {"AliasOfTheFirstWord", "tc 0 x", {"argc=3", "argv[0]=<testcmd>", "argv[2]=<x>"}, {}},
    {"AliasNotOfLaterWords", "testcmd 0 tc", {"argv[2]=<tc>"}, {}},
    {"AliasInAnyCase", "TC 0", {"argv[0]=<testcmd>"}, {}},
    {"CommandNameInAnyCase", "TESTCMD 0", {"argv[0]=<TESTCMD>"}, {}},
    {"HelpRequest", "testcmd -?", {"No help could be found for command 'testcmd'."}, {"argc=2"}},
    {"UnknownCommand", "nosuch a b",
     {"'nosuch' is not recognized as an internal or external command, operable program, or script file."}, {}},
    {"UnknownMapping", "fs9:", {"'fs9:' is not a valid mapping."}, {}},
    {"TwoColonsIsNoMapping", "fs0:x:",
     {"'fs0:x:' is not recognized as an internal or external command, operable program, or script file."}, {}},
    {"RedirectionOutsideAnyDirectoryIsRefused", "testcmd 0 > out.txt", {"Unable to redirect file."}, {"argc=2"}},
    {"QuotedOperatorIsAnArgument", "testcmd 0 \" > \"", {"argv[2]=< > >"}, {}},
    {"PipeRunsBothSides", "testcmd 0 | testcmd 1", {"argv[1]=<0>", "argv[1]=<1>"}, {}},
    {"QuotedBarIsAnArgument", "testcmd 0 \"a|b\"", {"argv[2]=<a|b>"}, {}},
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

// A few rows traced: in "5%%greeting%" the first sign pairs with nothing and stays, the next two
// enclose a name, and the word becomes "5%hello". In "a%nosuch%b" the name is undefined and
// vanishes, leaving "ab". In "100%%" there is no name between the signs, so both stay.
TEST_P(CommandLines, RunAsTheShellReadsThem) {
  const LineCase &c = GetParam();
  ShellMachine shell;
  // Both are stored before the boot, so the shell finds them when it starts.
  shell.SetShellVariable(u"greeting", u"hello", EFI_VARIABLE_BOOTSERVICE_ACCESS);
  shell.SetAlias(u"tc", u"testcmd", EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, c.line + "\n");
  // The echoed prompt line proves the keys arrived as written. Without it the checks below would
  // be judging some other command line, so the test stops here.
  ASSERT_TRUE(HasLine(run, "Shell> " + c.line)) << run.transcript;
  // One cursor serves all expected lines, and the loop moves it past a match before stopping.
  // Order therefore counts, and one output line cannot satisfy two expectations, while other lines
  // may lie between. "testcmd 0 | testcmd 1" must show argv[1]=<0> first and argv[1]=<1> later.
  // Once a line is missing the cursor is at the end, and the lines after it fail too.
  size_t next = 0;
  for (const std::string &line : c.shown) {
    bool found = false;
    for (; next < run.lines.size() && !found; ++next) found = run.lines[next] == line;
    EXPECT_TRUE(found) << line << "\n" << run.transcript;
  }
  // Looked for in the whole run, not just after the cursor. For "testcmd -?" the absence of
  // "argc=2" shows that the command itself did not run.
  for (const std::string &line : c.absent) EXPECT_FALSE(HasLine(run, line)) << line << "\n" << run.transcript;
}

// The row's name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shell, CommandLines, ::testing::ValuesIn(LineCases),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return info.param.name; });

struct LastErrorCase {
  const char *name;
  std::string line;
  // The text the variable expands to: hexadecimal without leading zeros, so 3735928559 reads
  // "0xDEADBEEF".
  std::string lasterror;
};
void PrintTo(const LastErrorCase &c, std::ostream *os) { *os << c.name; }

const LastErrorCase LastErrorCases[] = {
    {"Success", "testcmd 0", "0x0"},
    {"Failure", "testcmd 7", "0x7"},
    {"LargeCode", "testcmd 3735928559", "0xDEADBEEF"},
    {"UnknownCommand", "nosuch", "0xE"},
    {"UndefinedWordIsUnknown", "%nosuch%", "0xE"},
};

// Has the same name as the plain test suite further down would need, so rows are told apart by the
// Shell prefix of the instantiation.
class LastError : public ::testing::TestWithParam<LastErrorCase> {};

TEST_P(LastError, FollowsTheLastCommand) {
  const LastErrorCase &c = GetParam();
  ShellMachine shell;
  // The second command prints the variable as its own argument. The line is expanded before the
  // command runs, so it still shows the result of the first one.
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, c.line + "\ntestcmd 0 %lasterror%\n");
  EXPECT_TRUE(HasLine(run, "argv[2]=<" + c.lasterror + ">")) << run.transcript;
  // The second line succeeded in its turn.
  EXPECT_EQ(shell.ShellVariable(u"lasterror"), "0x0");
}

INSTANTIATE_TEST_SUITE_P(Shell, LastError, ::testing::ValuesIn(LastErrorCases),
                         [](const ::testing::TestParamInfo<LastErrorCase> &info) { return info.param.name; });

TEST(Redirection, WritesTheCommandsOutputIntoAUcs2File) {
  ShellMachine shell;
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "testcmd 0 a > fs0:\\out.txt\n");
  // The output must go to the file only, so it may not appear on the console as well.
  EXPECT_FALSE(HasLine(run, "argc=3")) << run.transcript;
  // The file starts with the byte order mark FF FE, and each character follows with its low byte
  // first: 'a' is 61 00. The redirection is not passed on as arguments, which is why argc is 3.
  std::string expected = "\xFF\xFE";
  for (char c : std::string("argc=3\r\nargv[0]=<testcmd>\r\nargv[1]=<0>\r\nargv[2]=<a>\r\n")) expected += {c, '\0'};
  EXPECT_EQ(shell.machine().ReadFile(0, "out.txt"), expected) << run.transcript;
}

TEST(LastError, CommentOnlyLineLeavesIt) {
  ShellMachine shell;
  // The first command leaves 9, the comment line runs nothing, and the third line must still read
  // 0x9. A comment counted as a successful command would give 0x0.
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "testcmd 9\n# nothing\ntestcmd 0 %lasterror%\n");
  EXPECT_TRUE(HasLine(run, "argv[2]=<0x9>")) << run.transcript;
}

TEST(Prompt, ShowsTheCurrentDirectoryWhenItHasOne) {
  ShellMachine shell;
  // The value has no trailing backslash. The prompt adds it, so "fs0:\efi" is shown as "fs0:\efi\>
  // ".
  shell.SetShellVariable(u"cwd", u"fs0:\\efi", EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "testcmd 0\n");
  EXPECT_TRUE(HasLine(run, "fs0:\\efi\\> testcmd 0")) << run.transcript;
}

TEST(Prompt, ShortCurrentDirectoryShowsThePlainPrompt) {
  ShellMachine shell;
  // A single character is too short to be used as a directory, so the prompt falls back to
  // "Shell>".
  shell.SetShellVariable(u"cwd", u"x", EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ShellRun run = shell.Run({"-nostartup", "-nomap"}, "testcmd 0\n");
  EXPECT_TRUE(HasLine(run, "Shell> testcmd 0")) << run.transcript;
}

TEST(Prompt, EscapeSkipsTheStartupScript) {
  ShellMachine shell;
  shell.machine().WriteFile(0, "startup.nsh", "testcmd 0 fromstartup\r\n");
  // Here "-nostartup" is left out so that the countdown runs. The first script line sends Esc with
  // no Enter after it, and the second is typed at the prompt.
  ShellRun run = shell.Run({"-nomap"}, "{esc}{noenter}\ntestcmd 0\n");
  // Exactly one countdown line means the key was taken at once, before another line was shown.
  EXPECT_EQ(LinesStartingWith(run, "Press ESC in ").size(), 1u) << run.transcript;
  EXPECT_FALSE(HasLine(run, "argv[2]=<fromstartup>")) << run.transcript;
  EXPECT_TRUE(HasLine(run, "Shell> testcmd 0")) << run.transcript;
}

TEST(Prompt, AnyOtherKeyStartsTheStartupScriptAtOnce) {
  ShellMachine shell;
  shell.machine().WriteFile(0, "startup.nsh", "testcmd 0 fromstartup\r\n");
  ShellRun run = shell.Run({"-nomap"}, "x{noenter}\ntestcmd 0\n");
  EXPECT_EQ(LinesStartingWith(run, "Press ESC in ").size(), 1u) << run.transcript;
  EXPECT_TRUE(HasLine(run, "argv[2]=<fromstartup>")) << run.transcript;
  // The match is exact, so it also shows that the "x" was used up by the countdown and did not
  // land in front of the next command.
  EXPECT_TRUE(HasLine(run, "Shell> testcmd 0")) << run.transcript;
}

}  // namespace
}  // namespace shell_test
