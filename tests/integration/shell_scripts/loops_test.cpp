// for/endfor in both forms, nested loops and goto, as the script's output shows them.
#include <gtest/gtest.h>

#include "script_session.h"

namespace {

// One script and everything it should print. The whole output is compared, so an extra line fails
// a case just as a missing one does.
struct LoopCase {
  const char *title;
  const char *body;  // the script after its "@echo -off" line
  Lines output;
};

// Both ends belong to a range: (1 5 2) gives 1, 3 and 5, and (3 1) counts down without a step
// being named. A step leading away from the end, as in (5 1 1), gives no pass at all, and [%a] is
// then printed as typed because the variable is no longer defined.
const LoopCase LoopCases[] = {
    {"a range counting up", "for %a run (1 3)\n  echo %a\nendfor\n", {"1", "2", "3"}},
    {"a range counting down", "for %a run (3 1)\n  echo %a\nendfor\n", {"3", "2", "1"}},
    {"a step", "for %a run (1 5 2)\n  echo %a\nendfor\n", {"1", "3", "5"}},
    {"negative numbers", "for %a run (-2 0)\n  echo %a\nendfor\n", {"-2", "-1", "0"}},
    {"a blank after the end value", "for %a run (1 2 )\n  echo %a\nendfor\n", {"1", "2"}},
    {"a step away from the end runs no body line; the variable goes with the loop",
     "for %a run (5 1 1)\n  echo in %a\nendfor\necho after [%a]\n", {"after [%a]"}},
    {"a step of 0 ends at once", "for %a run (1 5 0)\n  echo in\nendfor\necho after\n", {"after"}},
    {"items, one with a blank", "for %x in a \"b c\" d\n  echo [%x]\nendfor\n", {"[a]", "[b c]", "[d]"}},
    {"nested loops", "for %a in 1 2\n  for %b in x y\n    echo %a%b\n  endfor\nendfor\n", {"1x", "1y", "2x", "2y"}},
    {"goto out of a loop finds the label after its endfor",
     "for %a in 1 2 3\n  echo %a\n  goto out\nendfor\n:out\necho out\n", {"1", "out"}},
    // The variable a loop left by goto still defines is no index variable of a new loop.
    {"a new loop of a variable a goto left defined",
     "for %a in 1 2\n  goto out\nendfor\n:out\nfor %a in x y\n  echo [%a]\nendfor\n", {"[x]", "[y]"}},
    {"a label inside a later loop is not found from outside it",
     "goto inside\nfor %a in 1\n  :inside\nendfor\n:inside\necho outside\n", {"outside"}},
    // A loop left by goto and entered again from above starts over, a range loop too.
    {"re-entered loops start over",
     "for %n in first second\n"
     "  for %i run (1 3)\n"
     "    echo %n %i\n"
     "    if %i == 2 then\n"
     "      goto next\n"
     "    endif\n"
     "  endfor\n"
     "  :next\n"
     "endfor\n",
     {"first 1", "first 2", "second 1", "second 2"}},
};

TEST(Loops, ValuesOfEachPass) {
  for (const LoopCase &c : LoopCases) {
    SCOPED_TRACE(c.title);
    // With echo off the script's own lines stay out of the transcript, so only what its commands
    // print is compared.
    ScriptRun run = RunScripts({{"l.nsh", std::string("@echo -off\n") + c.body}}, "fs0:\\l.nsh");
    EXPECT_EQ(After(run, "fs0:\\l.nsh"), c.output) << run.transcript;
  }
}

// Entering "fs0:" first makes the volume's root the current directory, where the patterns are
// matched. *.txt becomes the full path of one.txt, while *.none matches nothing and reaches the
// loop as written.
TEST(Loops, WildcardItemsAreTheMatchingFiles) {
  ScriptRun run = RunScripts({{"l.nsh", "@echo -off\nfor %f in *.txt *.none\n  echo [%f]\nendfor\n"}, {"one.txt", "1"}},
                             "fs0:\nl.nsh");
  EXPECT_EQ(After(run, "l.nsh"), (Lines{"[FS0:\\one.txt]", "[*.none]"}));
}

// Each pass prints %1 and shifts, giving a, b and c. With no argument left, %1 is replaced by an
// empty quoted word, so the comparison still has two sides and the goto leaves the loop.
TEST(Loops, GotoBackwardsWithShift) {
  const std::string script =
      "@echo -off\n"
      ":top\n"
      "if %1 == \"\" then\n"
      "  goto end\n"
      "endif\n"
      "echo %1\n"
      "shift\n"
      "goto top\n"
      ":end\n"
      "echo end\n";
  ScriptRun run = RunScripts({{"g.nsh", script}}, "fs0:\\g.nsh a b c");
  EXPECT_EQ(After(run, "fs0:\\g.nsh a b c"), (Lines{"a", "b", "c", "end"}));
}

struct RefusedCase {
  const char *body;  // its line 2 is refused
  const char *message;
};

const RefusedCase RefusedCases[] = {
    {"for %ab in x\nendfor\n", "The script's Indexvar '%ab' is incorrect"},
    {"for a in x\nendfor\n", "The script's Indexvar 'a' is incorrect"},
    {"for %a of x\nendfor\n", "The argument 'of' is incorrect. Line: 2"},
    {"for %a run (1 3 2 )\nendfor\n", "The argument '(1 3 2 )' is incorrect. Line: 2"},
    {"for %a run (1 1234567)\nendfor\n", "The argument '(1 1234567)' is incorrect. Line: 2"},
    {"for %a run 1 3\nendfor\n", "The argument '1 3' is incorrect. Line: 2"},
    {"for %a in x\n  echo %a\n", "No matching 'EndFor' for 'For' statement found. Line: 2"},
    {"endfor\n", "No matching 'For' for 'EndFor' statement found. Line: 2"},
    {"for %a in\nendfor\n", "for: Too few arguments"},
    {"for %a in x\nendfor x\n", nullptr},  // line 3 is the refused one
};

TEST(Loops, RefusedLinesStopTheScript) {
  for (const RefusedCase &c : RefusedCases) {
    SCOPED_TRACE(c.body);
    // The added last line would show up in the output if the script went on after the refused one.
    ScriptRun run = RunScripts({{"r.nsh", std::string("@echo -off\n") + c.body + "echo never\n"}}, "fs0:\\r.nsh");
    // The for line is accepted here and the surplus word on endfor stops the script, hence line
    // number 3.
    if (c.message == nullptr) {
      EXPECT_EQ(After(run, "fs0:\\r.nsh"),
                (Lines{"endfor: Too many arguments", "Script Error Status: Aborted (line number 3)"}));
      continue;
    }
    EXPECT_EQ(After(run, "fs0:\\r.nsh"), (Lines{c.message, "Script Error Status: Aborted (line number 2)"}));
  }
}

// The exact comparison proves that no message comes before the status line, unlike the ranges in
// RefusedCases.
TEST(Loops, AClosingParenthesisInsideTheRangeIsRefusedSilently) {
  ScriptRun run = RunScripts({{"r.nsh", "@echo -off\nfor %a run (1) 2)\nendfor\n"}}, "fs0:\\r.nsh");
  EXPECT_EQ(After(run, "fs0:\\r.nsh"), (Lines{"Script Error Status: Aborted (line number 2)"}));
}

}  // namespace
