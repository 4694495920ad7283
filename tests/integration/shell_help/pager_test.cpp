// The console logger at the prompt: "-b" pages the output with a prompt after every full
// screen ("Q" ends the command's output and signals the break), and Page Up and Page Down
// scroll back through the last three screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "help_session.h"

namespace {

using Lines = std::vector<std::string>;

constexpr char kPagePrompt[] = "Press ENTER to continue or 'Q' break:";

// The screen rows the pager counts for a line of Length characters on 80 columns: a row
// per 79 characters, and the line end.
size_t PagerRows(size_t Length) { return Length / 79 + 1; }

TEST(PagerTest, QAtThePagePromptEndsTheCommandsOutputUntilTheNextLine) {
  HelpSession session = RunShell("help -b\nq{noenter}\necho after");
  Lines output = OutputOf(session, "help -b");
  ASSERT_FALSE(output.empty());
  // The prompt comes after a full screen, which may end inside a wrapped line.
  const std::string &last = output.back();
  const std::string prompt = std::string(kPagePrompt) + "q";
  ASSERT_GE(last.size(), prompt.size());
  EXPECT_EQ(last.substr(last.size() - prompt.size()), prompt);
  size_t rows = (last.size() - prompt.size()) / 79;
  for (size_t i = 0; i + 1 < output.size(); ++i) rows += PagerRows(output[i].size());
  EXPECT_EQ(rows, 24u);
  EXPECT_EQ(OutputOf(session, "echo after"), Lines{"after"});
}

TEST(PagerTest, AnyOtherKeyGoesOnToTheEnd) {
  HelpSession session = RunShell("help -b\n{enter}{enter}{enter}{noenter}");
  Lines output = OutputOf(session, "help -b");
  // A prompt after every 24 rows the pager counted, the last one after the usage text.
  size_t rows = 0;
  size_t prompts = 0;
  Lines text;
  // A prompt inside a wrapped line: the line's full rows before it, its rest after it.
  std::string cut;
  for (const std::string &line : output) {
    size_t at = line.find(kPagePrompt);
    if (at != std::string::npos && at + std::string(kPagePrompt).size() == line.size()) {
      rows += at / 79;
      EXPECT_EQ(rows, 24u) << "rows before prompt " << prompts;
      rows = 0;
      ++prompts;
      cut = line.substr(0, at);
      continue;
    }
    rows += PagerRows(line.size());
    text.push_back(cut + line);
    cut.clear();
  }
  EXPECT_GE(prompts, 1u);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), "Help usage:help [cmd|pattern|special] [-usage] [-verbose] [-section name][-b]");
  HelpSession unpaged = RunShell("help");
  EXPECT_EQ(text, OutputOf(unpaged, "help"));
}

// Types Keys after a listing of "line 001" to "line 100", each session on a new machine.
HelpSession AfterHundredLines(const std::string &Keys) {
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  std::string lines;
  for (int i = 1; i <= 100; ++i) {
    char line[16];
    snprintf(line, sizeof(line), "line %03d\r\n", i);
    lines += line;
  }
  machine.WriteFile(0, "lines.txt", lines);
  return RunShell(machine, "fs0:\ntype lines.txt\n" + Keys + "{noenter}");
}

TEST(PagerTest, PageUpScrollsBackToTheOldestOfThreeScreens) {
  // type ends a file with a line end of its own, so the screen shows line 078 to line 100,
  // an empty row and the prompt; the history keeps 75 rows, from line 028. Each Page Up
  // goes 12 rows back.
  HelpSession once = AfterHundredLines("{pgup}");
  ASSERT_EQ(once.screen.size(), 25u);
  EXPECT_EQ(once.screen[0], "line 066");

  HelpSession far = AfterHundredLines("{pgup}{pgup}{pgup}{pgup}{pgup}{pgup}{pgup}");
  EXPECT_EQ(far.screen[0], "line 028");
  EXPECT_EQ(far.screen[24], "line 052");

  HelpSession back = AfterHundredLines("{pgup}{pgup}{pgdn}");
  EXPECT_EQ(back.screen[0], "line 066");

  // Any other key brings the live screen back and is then typed as usual.
  HelpSession live = AfterHundredLines("{pgup}{pgup}x");
  EXPECT_EQ(live.screen[0], "line 078");
  EXPECT_EQ(live.screen[22], "line 100");
  EXPECT_EQ(live.screen[23], "");
  EXPECT_EQ(live.screen[24], "FS0:\\> x");
}

TEST(PagerTest, ABootLeftWaitingForKeysLeavesThePlatformsConsoleToTheNext) {
  // The first shell ends while it waits for a key, its logger still in the system table.
  host::TestMachineOptions options;
  options.idle_limit_ms = 100;
  host::TestMachine machine(options);
  HelpSession first = RunShell(machine, "help type -section NAME");
  EXPECT_TRUE(first.outcome.ended_waiting_for_keys);
  HelpSession second = RunShell(machine, "help type -section NAME");
  EXPECT_TRUE(second.outcome.ended_waiting_for_keys);
  EXPECT_EQ(OutputOf(second, "help type -section NAME", 2),
            Lines{"Sends the contents of a file to the standard output device."});
}

}  // namespace
