// if, else and endif: which block runs, joined statements, the condition functions and
// the refusals of malformed lines.
#include <gtest/gtest.h>

#include "script_session.h"

namespace {

struct ConditionCase {
  const char *condition;  // the words between "if" and "then"
  bool holds;
};

// "/s" compares as text, where "10" sorts before "9", so "gt" fails; without it the numbers are
// compared. "ult" takes -1 as the largest unsigned value, so it is not below 1. Joined statements
// have no precedence: "a == a or a == b and b == c" is (true or false) and false, which is false,
// whereas binding "and" first would make it true.
const ConditionCase ConditionCases[] = {
    {"a == a", true},
    {"a == b", false},
    {"/i Abc == aBC", true},
    {"Abc == aBC", false},
    {"/i Abc ne aBC", false},
    {"10 gt 9", true},
    {"/s 10 gt 9", false},
    {"-1 lt 1", true},
    {"-1 ult 1", false},
    {"0x10 eq 16", true},
    {"efierror(5) == 0x8000000000000005", true},
    {"0xA000000000000005 == pierror(5)", true},
    {"oemerror(5) == 0xC000000000000005", true},
    {"bad == BAD", false},
    {"not a == b", true},
    {"notes == notes", true},
    {"isint(12)", true},
    {"isint(twelve)", false},
    {"exist fs0:\\data.txt", true},
    {"exists(fs0:\\data.txt)", true},
    {"not exist fs0:\\missing.txt", true},
    {"available(fs0:\\data.txt)", true},
    {"available(fs0:\\missing.txt)", false},
    // Statements join from left to right.
    {"a == a or a == b", true},
    {"a == b or a == a", true},
    {"a == a and a == b", false},
    {"a == b and a == a", false},
    {"a == b and a == a or b == b", true},
    {"a == a or a == b and b == c", false},
    {"a == b or b == c or c == c", true},
};

TEST(Conditions, TheBlockRunsWhenTheConditionHolds) {
  for (const ConditionCase &c : ConditionCases) {
    SCOPED_TRACE(c.condition);
    // Both branches print, so running neither or both shows up as clearly as running the wrong
    // one. The "end" line proves that the script goes on after endif.
    std::string script = std::string("@echo -off\nif ") + c.condition + " then\n  echo yes\nelse\n  echo no\nendif\necho end\n";
    // data.txt is there in each run for the conditions that look for a file; missing.txt is never
    // made.
    ScriptRun run = RunScripts({{"i.nsh", script}, {"data.txt", "x"}}, "fs0:\\i.nsh");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(After(run, "fs0:\\i.nsh"), (Lines{c.holds ? "yes" : "no", "end"})) << run.transcript;
  }
}

// While skipping, the shell has to count nested ifs. If it took the inner "else" for the outer
// one, "inner false" would be printed; if it took the inner "endif" for the outer one, "outer
// true" would. The last block has no else, which must work as well.
TEST(Conditions, NestedBlocksInsideASkippedBlockAreSteppedOver) {
  const std::string script =
      "@echo -off\n"
      "if a == b then\n"
      "  if c == c then\n"
      "    echo inner true\n"
      "  else\n"
      "    echo inner false\n"
      "  endif\n"
      "  echo outer true\n"
      "else\n"
      "  if d == d then\n"
      "    echo else inner\n"
      "  endif\n"
      "  echo outer false\n"
      "endif\n"
      "if x == x then\n"
      "  echo plain\n"
      "endif\n";
  ScriptRun run = RunScripts({{"n.nsh", script}}, "fs0:\\n.nsh");
  EXPECT_EQ(After(run, "fs0:\\n.nsh"), (Lines{"else inner", "outer false", "plain"}));
}

TEST(Conditions, ArgumentsInConditions) {
  const std::string script = "@echo -off\nif /i %1 == YES then\n  echo agreed\nelse\n  echo refused %1\nendif\n";
  ScriptRun run = RunScripts({{"a.nsh", script}}, "fs0:\\a.nsh yes\nfs0:\\a.nsh no");
  // Both runs belong to one session, so the text after the first command includes the second
  // prompt with its typed line. "/i" lets "yes" match YES, and %1 is replaced in the condition and
  // in the echo alike.
  EXPECT_EQ(After(run, "fs0:\\a.nsh yes"), (Lines{"agreed", "Shell> fs0:\\a.nsh no", "refused no"}));
}

struct RefusedCase {
  const char *lines;  // after "@echo -off"; the refused line is line 2
  // Only what comes before the status line; the test adds "Script Error Status" itself.
  Lines messages;
};

// The block errors carry a line number of their own, and a missing EndIf is reported at the line
// of its "if", not at the end of the script. Errors in "endif" arguments are reported under the
// name "if".
const RefusedCase RefusedCases[] = {
    {"if a == b then x\nendif\n", {"if: Then cannot be followed by anything"}},
    {"if a == b\nendif\n", {"No matching 'Then' for 'If' statement found. Line: 2"}},
    {"if a == b or\nendif\n", {"No matching 'Then' for 'If' statement found. Line: 2"}},
    {"if a == b then\n", {"No matching 'EndIf' for 'If' statement found. Line: 2"}},
    {"if a\nendif\n", {"if: Too few arguments"}},
    {"if a is b then\nendif\n", {"Binary operator not found first in 'is'"}},
    {"if a == b c then\nendif\n", {"Syntax after b"}},
    {"if isint then\nendif\n", {"Syntax after analyzing isint"}},
    {"if exist a b then\nendif\n", {"Syntax after analyzing exist(s)"}},
    {"endif\n", {"No matching 'If' for 'EndIf' statement found. Line: 2"}},
    {"else\n", {"No matching 'If' for 'Else' statement found. Line: 2"}},
    {"endif x\n", {"if: Too many arguments"}},
};

TEST(Conditions, RefusedLinesStopTheScript) {
  for (const RefusedCase &c : RefusedCases) {
    SCOPED_TRACE(c.lines);
    ScriptRun run = RunScripts({{"r.nsh", std::string("@echo -off\n") + c.lines + "echo never\n"}}, "fs0:\\r.nsh");
    Lines expected = c.messages;
    expected.push_back("Script Error Status: Aborted (line number 2)");
    EXPECT_EQ(After(run, "fs0:\\r.nsh"), expected) << run.transcript;
  }
}

TEST(Conditions, IfIsRefusedAtThePrompt) {
  // No script is placed: the line is typed directly, and the refusal ends as a Command Error,
  // where a script would report a Script Error with a line number.
  ScriptRun run = RunScripts({}, "if a == a then");
  EXPECT_EQ(After(run, "if a == a then"),
            (Lines{"The command 'if' is incorrect outside of a script", "Command Error Status: Aborted"}));
}

}  // namespace
