// The line editor at the prompt: cursor keys, insert and overwrite, Delete, Backspace,
// Escape, the history with Up, Down and F7, and the length limit of a line.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell_session.h"

namespace {

// The screen row that begins with Prefix, and the row after it.
std::pair<std::string, std::string> RowAndNext(const SessionResult &Result, const std::string &Prefix) {
  for (size_t i = 0; i + 1 < Result.screen.size(); ++i) {
    if (Result.screen[i].rfind(Prefix, 0) == 0) return {Result.screen[i], Result.screen[i + 1]};
  }
  ADD_FAILURE() << "no screen row beginning with \"" << Prefix << "\"";
  return {};
}

bool Contains(const std::string &Text, const std::string &Part) { return Text.find(Part) != std::string::npos; }

struct EditCase {
  const char *title;
  const char *keys;       // one line, then Enter
  const char *shownLine;  // the prompt row once the line is entered
  const char *output;     // what echo printed
};

const EditCase EditCases[] = {
    {"a character goes in before the cursor", "echo abc{left}{left}X", "Shell> echo aXbc", "aXbc"},
    {"Insert switches to overwriting", "echo abc{left}{left}{ins}X", "Shell> echo aXc", "aXc"},
    {"Home, then Delete removes the first character", "xecho abc{home}{del}", "Shell> echo abc", "abc"},
    {"Backspace removes the character before the cursor", "echo abcd{bs}{bs}e", "Shell> echo abe", "abe"},
    {"Delete at the end does nothing", "echo ab{del}c", "Shell> echo abc", "abc"},
    {"Backspace at the start does nothing", "{bs}echo ab", "Shell> echo ab", "ab"},
    {"Left stops at the start, Right at the end", "ab{home}{left}echo {end}{right}c", "Shell> echo abc", "abc"},
    {"Backspace in the middle closes the gap", "echo abXc{left}{bs}", "Shell> echo abc", "abc"},
    {"Escape empties the line and blanks it", "echo wrong text{esc}echo right", "Shell> echo right", "right"},
};

TEST(LineEditor, EditsTheLineWithTheCursorKeys) {
  for (const EditCase &c : EditCases) {
    SCOPED_TRACE(c.title);
    SessionResult result = RunShell(c.keys);
    EXPECT_TRUE(result.outcome.ended_waiting_for_keys);
    auto [row, next] = RowAndNext(result, "Shell> echo");
    EXPECT_EQ(row, c.shownLine);
    EXPECT_EQ(next, c.output);
  }
}

TEST(LineEditor, InsertModeIsKeptFromLineToLine) {
  SessionResult result = RunShell("echo one{ins}\necho abc{left}{left}X");
  EXPECT_TRUE(Contains(result.transcript, "\naXc\n")) << result.transcript;
}

struct HistoryCase {
  const char *title;
  const char *keys;
  const char *shownLine;   // the last prompt row with a command on it
  const char *lastOutput;  // what that command printed
};

const HistoryCase HistoryCases[] = {
    {"Up on an empty history changes nothing", "{up}echo first", "Shell> echo first", "first"},
    {"Up recalls the newest line", "echo one\n{up}", "Shell> echo one", "one"},
    {"Up twice goes further back", "echo 1\necho 2\n{up}{up}", "Shell> echo 1", "1"},
    {"Up past the oldest line stays on it", "echo 1\necho 2\n{up}{up}{up}", "Shell> echo 1", "1"},
    {"Down from the start gives the oldest line", "echo 1\necho 2\n{down}", "Shell> echo 1", "1"},
    {"Down past the newest line stays on it", "echo 1\necho 2\n{up}{down}", "Shell> echo 2", "2"},
    {"A shorter history line blanks the rest", "echo s\necho looooong\n{up}{up}", "Shell> echo s", "s"},
    {"Lines are kept as typed, duplicates too", "echo a\necho a\necho b\n{down}{down}", "Shell> echo a", "a"},
};

TEST(LineEditor, MovesThroughTheHistory) {
  for (const HistoryCase &c : HistoryCases) {
    SCOPED_TRACE(c.title);
    SessionResult result = RunShell(c.keys);
    // The last command's output is the row above the last prompt, its line above that.
    auto last = std::find_if(result.screen.rbegin(), result.screen.rend(),
                             [](const std::string &row) { return row.rfind("Shell>", 0) == 0; });
    ASSERT_TRUE(result.screen.rend() - last >= 3);
    EXPECT_EQ(*(last + 1), c.lastOutput);
    EXPECT_EQ(*(last + 2), c.shownLine);
  }
}

TEST(LineEditor, KeepsThirtyTwoLines) {
  std::string keys;
  for (int i = 1; i <= 33; ++i) keys += "echo " + std::to_string(i) + "\n";
  keys += "{down}";  // the oldest line left: the first one has been dropped
  SessionResult result = RunShell(keys);
  auto last = std::find_if(result.screen.rbegin(), result.screen.rend(),
                           [](const std::string &row) { return row.rfind("Shell>", 0) == 0; });
  ASSERT_NE(last + 1, result.screen.rend());
  EXPECT_EQ(*(last + 1), "2");
  EXPECT_EQ(*(last + 2), "Shell> echo 2");
}

TEST(LineEditor, F7ListsTheHistoryAndEndsTheLine) {
  SessionResult result = RunShell("echo a\necho b\necho c{f7}");
  EXPECT_TRUE(Contains(result.transcript, "\n 1. echo a\n 2. echo b\nShell> ")) << result.transcript;
  // The line being typed when F7 came is dropped and not remembered.
  EXPECT_FALSE(Contains(result.transcript, "\nc\n")) << result.transcript;
}

TEST(LineEditor, F7WithAnEmptyHistoryPrintsOnlyTheLineEnd) {
  SessionResult result = RunShell("{f7}{noenter}");
  EXPECT_EQ(result.transcript, "Shell> \nShell> ") << result.transcript;
}

// The prompt takes 7 columns; a line may hold 80 x 24 - 7 - 1 = 1912 characters.
TEST(LineEditor, ALineStopsAtItsLimit) {
  SessionResult result = RunShell("echo " + std::string(1950, 'x'));
  EXPECT_TRUE(Contains(result.transcript, "\n" + std::string(1907, 'x') + "\n")) << result.transcript.size();
  EXPECT_FALSE(Contains(result.transcript, std::string(1908, 'x')));
}

TEST(LineEditor, OverwritingStillWorksAtTheLimit) {
  SessionResult result = RunShell("{ins}echo " + std::string(1950, 'x') + "{home}{right}{right}{right}{right}{right}y");
  EXPECT_TRUE(Contains(result.transcript, "\ny" + std::string(1906, 'x') + "\n")) << result.transcript.size();
}

}  // namespace
