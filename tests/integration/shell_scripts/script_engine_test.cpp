// Running script files: arguments, comments and labels, echo, 8-bit and UCS-2 files,
// nested scripts, exit, shift, and the lines that stop a script.
#include <gtest/gtest.h>

#include <algorithm>

#include "script_session.h"

namespace {

// The quotes typed around "two words" group them into one argument and are gone when %2 is
// replaced.
TEST(ScriptEngine, ArgumentsReplacePercentDigits) {
  // %0 is the name as typed; %3 without an argument is an empty quoted argument, which
  // echo receives as an empty word.
  ScriptRun run = RunScripts({{"args.nsh", "@echo -off\necho [%0] [%1] [%2] [%3]\n"}},
                             "fs0:\\args.nsh one \"two words\"");
  EXPECT_EQ(After(run, "fs0:\\args.nsh one \"two words\""),
            (Lines{"[fs0:\\args.nsh] [one] [two words] []"}));
}

TEST(ScriptEngine, CommentsAndLabelsDoNotRunAndLinesKeepTheirNumbers) {
  const std::string script =
      "@echo -off\n"          // 1
      "# a comment\n"         // 2
      "\n"                    // 3
      ":start\n"              // 4, a label reached by stepping
      "echo one # trailing\n" // 5
      "   # only a comment\n" // 6
      "echo ^# kept\n"        // 7
      "goto nowhere\n"        // 8
      "echo never\n";         // 9
  ScriptRun run = RunScripts({{"c.nsh", script}}, "fs0:\\c.nsh");
  EXPECT_EQ(After(run, "fs0:\\c.nsh"), (Lines{"one", "# kept", "No matching ':nowhere' for 'Goto' statement found. Line: 8",
                                              "Script Error Status: Aborted (line number 8)"}));
}

// A leading @ hides just its own line, and the indentation of the third line is dropped when it is
// echoed.
TEST(ScriptEngine, EchoShowsEachLineWithThePrompt) {
  ScriptRun run = RunScripts({{"e.nsh", "echo a\n@echo b\n  echo c\n"}}, "fs0:\\e.nsh");
  EXPECT_EQ(After(run, "fs0:\\e.nsh"), (Lines{"Shell> echo a", "a", "b", "Shell> echo c", "c"}));
}

// inner.nsh does not turn echo off itself, yet its line is not echoed because the calling script
// did. again.nsh starts from the prompt after outer.nsh has ended, and there the line is shown
// again.
TEST(ScriptEngine, EchoOffLastsForCalledScriptsAndEndsWithTheOutermost) {
  ScriptRun run = RunScripts({{"outer.nsh", "@echo -off\nfs0:\\inner.nsh\necho outer\n"},
                              {"inner.nsh", "echo inner\n"},
                              {"again.nsh", "echo again\n"}},
                             "fs0:\\outer.nsh\nfs0:\\again.nsh");
  EXPECT_EQ(After(run, "fs0:\\outer.nsh"), (Lines{"inner", "outer", "Shell> fs0:\\again.nsh", "Shell> echo again", "again"}));
}

// Both files end their lines with CR and LF, and neither character may reach the output.
TEST(ScriptEngine, EightBitAndUcs2Files) {
  ScriptRun run = RunScripts({{"narrow.nsh", "@echo -off\r\necho narrow\r\n"},
                              {"wide.nsh", Ucs2File(u"@echo -off\r\necho w\u00efde\r\n")}},
                             "fs0:\\narrow.nsh\nfs0:\\wide.nsh");
  // The transcript holds UTF-8, so U+00EF is the two bytes C3 AF. The literal is split after \xAF
  // because the hex escape would otherwise take in the following "de" as further digits.
  EXPECT_EQ(After(run, "fs0:\\narrow.nsh"), (Lines{"narrow", "Shell> fs0:\\wide.nsh", "w\xC3\xAF" "de"}));
}

// The unknown command and the shift without arguments each print an error, and neither ends the
// script. The last echo also shows that %lasterror% can be read inside the script after such
// failures.
TEST(ScriptEngine, FailingCommandsLetTheScriptGoOn) {
  ScriptRun run = RunScripts({{"f.nsh", "@echo -off\nnosuch\nshift\necho still %lasterror%\n"}}, "fs0:\\f.nsh");
  EXPECT_EQ(After(run, "fs0:\\f.nsh"),
            (Lines{"'nosuch' is not recognized as an internal or external command, operable program, or script file.",
                   "shift: Too few arguments", "still 0xE"}));
}

// %0 takes part in the shift: after the first one it holds a, and the script's name is gone. After
// the second, %1 is c.
TEST(ScriptEngine, ShiftMovesTheArgumentsDown) {
  ScriptRun run = RunScripts({{"s.nsh", "@echo -off\necho %0 %1 %2\nshift\necho %0 %1 %2\nshift\necho %1\n"}},
                             "fs0:\\s.nsh a b c");
  EXPECT_EQ(After(run, "fs0:\\s.nsh a b c"), (Lines{"fs0:\\s.nsh a b", "a b c", "c"}));
}

// The code given to exit /b becomes %lasterror% in the calling script. The echo there does not
// reset it, so the prompt still reads 0x7 after outer.nsh ends.
TEST(ScriptEngine, ExitSlashBEndsOnlyTheNestedScript) {
  ScriptRun run = RunScripts({{"outer.nsh", "@echo -off\nfs0:\\inner.nsh\necho back %lasterror%\n"},
                              {"inner.nsh", "echo in\nexit /b 7\necho not here\n"}},
                             "fs0:\\outer.nsh\necho %lasterror%");
  EXPECT_EQ(After(run, "fs0:\\outer.nsh"), (Lines{"in", "back 0x7", "Shell> echo %lasterror%", "0x7"}));
  // The shell itself was still running when the typed keys were used up.
  EXPECT_TRUE(run.outcome.ended_waiting_for_keys);
}

// The line typed after the script stays unread: no further prompt appears after "bye", and the
// code 3 becomes the status of the boot.
TEST(ScriptEngine, ExitEndsTheShellWithItsCode) {
  ScriptRun run = RunScripts({{"x.nsh", "@echo -off\necho bye\nexit 3\necho never\n"}}, "fs0:\\x.nsh\necho unread");
  EXPECT_EQ(After(run, "fs0:\\x.nsh"), (Lines{"bye"}));
  EXPECT_FALSE(run.outcome.ended_waiting_for_keys);
  EXPECT_EQ(run.outcome.status, 3u);
}

// With no script running there is nothing for /b to end but the shell, so it acts like a plain
// exit.
TEST(ScriptEngine, ExitSlashBAtThePromptEndsTheShell) {
  ScriptRun run = RunScripts({}, "exit /b 4");
  EXPECT_FALSE(run.outcome.ended_waiting_for_keys);
  EXPECT_EQ(run.outcome.status, 4u);
}

TEST(ScriptEngine, OverlongLineIsRefusedNotCut) {
  // 8000 characters do not fit the 7999 a line may have.
  std::string line = "echo " + std::string(7995, 'x');
  // "echo " and 7995 letters make 8000 characters. The exact comparison below shows that no
  // shortened line was run and that the script stopped there.
  ScriptRun run = RunScripts({{"l.nsh", "@echo -off\n" + line + "\necho never\n"}}, "fs0:\\l.nsh");
  EXPECT_EQ(After(run, "fs0:\\l.nsh"), (Lines{"Script Error Status: Buffer Too Small (line number 2)"}));
}

// Echo is left on here, so a comment or blank line that was treated as a command would appear
// behind a prompt.
TEST(ScriptEngine, ScriptOfOnlyCommentsDoesNothing) {
  ScriptRun run = RunScripts({{"n.nsh", "# one\n#two\n\n"}}, "fs0:\\n.nsh\necho done");
  EXPECT_EQ(After(run, "fs0:\\n.nsh"), (Lines{"Shell> echo done", "done"}));
}

TEST(ScriptEngine, BreakStopsTheScript) {
  const std::string script = "@echo -off\nfor %a run (1 500)\n  echo pass %a\n  stall 100000\nendfor\necho done\n";
  // The break is held back until "pass 3" is on the screen, so it arrives while the loop is
  // running. {noenter} keeps an Enter from following it.
  ScriptRun run = RunScripts({{"b.nsh", script}}, "fs0:\\b.nsh\n{wait \"pass 3\"}{ctrl-c}{noenter}");
  Lines after = After(run, "fs0:\\b.nsh");
  ASSERT_GE(after.size(), 3u);
  // How many passes fit in before the break is noticed depends on timing, so only bounds are
  // checked. A loop that ran to its end would print 500 lines and "done".
  EXPECT_LT(after.size(), 500u);
  EXPECT_EQ(after.front(), "pass 1");
  EXPECT_EQ(std::count(after.begin(), after.end(), "done"), 0);
}

// The break arrives inside inner.nsh. If it ended just that script, outer.nsh would continue and
// print its last line.
TEST(ScriptEngine, BreakStopsTheCallingScriptsToo) {
  const std::string inner = "for %a run (1 500)\n  echo pass %a\n  stall 100000\nendfor\n";
  ScriptRun run = RunScripts({{"outer.nsh", "@echo -off\nfs0:\\inner.nsh\necho outer goes on\n"}, {"inner.nsh", inner}},
                             "fs0:\\outer.nsh\n{wait \"pass 2\"}{ctrl-c}{noenter}");
  Lines after = After(run, "fs0:\\outer.nsh");
  // The key waits for "pass 2", so at least two passes must have been printed.
  ASSERT_GE(after.size(), 2u);
  EXPECT_LT(after.size(), 500u);
  EXPECT_EQ(std::count(after.begin(), after.end(), "outer goes on"), 0) << run.transcript;
}

// A wrong argument count or a flag prints an error and the script continues with its next line. -1
// is taken for a flag, not for a negative number. At the prompt stall works as well and prints
// nothing.
TEST(ScriptEngine, StallWaitsAndChecksItsArgument) {
  ScriptRun run = RunScripts({{"st.nsh", "@echo -off\necho before\nstall 3000000\necho after\nstall\nstall 1 2\nstall -1\n"}},
                             "fs0:\\st.nsh\nstall 10");
  EXPECT_EQ(After(run, "fs0:\\st.nsh"),
            (Lines{"before", "after", "stall: Too few arguments", "stall: Too many arguments",
                   "stall: Unknown flag - '-1'", "Shell> stall 10"}));
}

TEST(ScriptEngine, ScriptOnlyCommandsAreRefusedAtThePrompt) {
  // A failing script-only word is an error of the line; shift merely fails.
  ScriptRun run = RunScripts({}, "goto x\nshift");
  EXPECT_EQ(After(run, "goto x"), (Lines{"The command 'Goto' is incorrect outside of a script",
                                         "Command Error Status: Aborted", "Shell> shift",
                                         "The command 'shift' is incorrect outside of a script"}));
}

}  // namespace
