// edit: the screen after each step of a short editing session on a small file.
#include <gtest/gtest.h>

#include "edit_session.h"

namespace {

using edit_test::EditorScreen;
using edit_test::StatusRow;
using edit_test::TitleRow;

// Three lines that all end in CR LF. The empty line after the last one counts too, hence "4 Lines
// Read" on the status row.
constexpr char kFile[] = "first\r\nsecond line\r\n%third\r\n";
constexpr char kOpen[] = "edit notes.txt\n{wait \"Lines Read\"}";

struct Step {
  // The whole sequence from the opened file on, not just what is new in this step, since every
  // step starts over.
  const char *keys;  // typed after the editor showed the file
  std::vector<std::string> screen;
};

std::vector<Step> Steps() {
  const std::string plain = TitleRow("notes.txt", false, false);
  // The expected title from the first typed "!" until the save, after which the plain one is
  // expected again.
  const std::string changed = TitleRow("notes.txt", false, true);
  return {
      {"", EditorScreen(plain, {"first", "second line", "%third"}, StatusRow(1, 1, "4 Lines Read"))},
      {"{down}{end}", EditorScreen(plain, {"first", "second line", "%third"}, StatusRow(2, 12, ""))},
      {"{down}{end}!", EditorScreen(changed, {"first", "second line!", "%third"}, StatusRow(2, 13, ""))},
      // Overwrite at the end of a line appends.
      {"{down}{end}!{ins}X",
       EditorScreen(changed, {"first", "second line!X", "%third"}, StatusRow(2, 14, "", false))},
      {"{down}{end}!{ins}X{home}{ins}{del}",
       EditorScreen(changed, {"first", "econd line!X", "%third"}, StatusRow(2, 1, ""))},
      {"{down}{end}!{ins}X{home}{ins}{del}{ctrl-k}",
       EditorScreen(changed, {"first", "%third"}, StatusRow(2, 1, ""))},
      {"{down}{end}!{ins}X{home}{ins}{del}{ctrl-k}{up}{ctrl-u}",
       EditorScreen(changed, {"econd line!X", "first", "%third"}, StatusRow(1, 1, ""))},
      {"{down}{end}!{ins}X{home}{ins}{del}{ctrl-k}{up}{ctrl-u}{f11}",
       EditorScreen(changed, {"econd line!X", "first", "%third"}, StatusRow(1, 1, "Unknown Command"))},
      {"{down}{end}!{ins}X{home}{ins}{del}{ctrl-k}{up}{ctrl-u}{f11}{ctrl-s}{enter}",
       EditorScreen(plain, {"econd line!X", "first", "%third"}, StatusRow(1, 1, "4 Lines Wrote"))},
  };
}

// Boots a new machine for every step and writes the original file again, so a failing step does
// not disturb the later ones.
TEST(EditScreen, AfterEachStep) {
  for (const Step &step : Steps()) {
    SCOPED_TRACE(step.keys);
    host::TestMachine machine(edit_test::EditorMachine());
    ASSERT_TRUE(machine.ok()) << machine.error();
    machine.WriteFile(0, "notes.txt", kFile);
    // The keys end without quitting, so the screen returned is the one the editor was showing
    // after the step.
    efi_test::ShellSession session = edit_test::RunEditor(machine, std::string(kOpen) + step.keys + "{noenter}");
    EXPECT_EQ(session.screen, step.screen) << session.transcript;
  }
}

// Checks in the file what AfterEachStep checks on the screen. It relies on the last entry of
// Steps() ending with the save; a step added after that one would change what is tested here.
TEST(EditScreen, SavedAfterTheSteps) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "notes.txt", kFile);
  // "Wrote" is waited for before Ctrl-Q, so the file is read back only after a finished save.
  edit_test::RunEditor(machine, std::string(kOpen) + Steps().back().keys + "{noenter}\n{wait \"Wrote\"}{ctrl-q}{noenter}");
  // The pasted line kept its own line end.
  EXPECT_EQ(machine.ReadFile(0, "notes.txt"), std::string("econd line!X\r\nfirst\r\n%third\r\n"));
}

// Checks chosen rows: the heading, the table's frame, two of its commands and the line naming the
// key that leaves the help.
TEST(EditScreen, HelpScreen) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "notes.txt", kFile);
  efi_test::ShellSession help = edit_test::RunEditor(machine, std::string(kOpen) + "{ctrl-e}{noenter}");
  // An ASSERT, because the rows are indexed directly below and a shorter screen would be read out
  // of range.
  ASSERT_EQ(help.screen.size(), 25u);
  EXPECT_EQ(help.screen[1], "Help");
  EXPECT_EQ(help.screen[3], "Control Key   Function Key   Command");
  EXPECT_EQ(help.screen[4], "-----------   ------------   -------");
  EXPECT_EQ(help.screen[5], "Ctrl-G        F1             Go To Line");
  EXPECT_EQ(help.screen[13], "Ctrl-T        F9             File Type");
  EXPECT_EQ(help.screen[15], "Use Ctrl-W to exit this help");
  EXPECT_EQ(help.screen[23], "-----------   ------------   -------");
}

// The "x" typed inside the help must neither close it nor reach the text. After Ctrl-W the title
// has no "Modified", the lines are unchanged and the status row still shows the message from
// opening.
TEST(EditScreen, HelpEndsWithCtrlW) {
  host::TestMachine again(edit_test::EditorMachine());
  ASSERT_TRUE(again.ok()) << again.error();
  again.WriteFile(0, "notes.txt", kFile);
  efi_test::ShellSession back = edit_test::RunEditor(again, std::string(kOpen) + "{ctrl-e}x{ctrl-w}{noenter}");
  EXPECT_EQ(back.screen, EditorScreen(TitleRow("notes.txt", false, false), {"first", "second line", "%third"},
                                      StatusRow(1, 1, "4 Lines Read")));
}

}  // namespace

namespace {

// A name of 20 characters is shown whole; one of 21 as 17 characters and "...".
TEST(EditScreen, TitleNameField) {
  // The two names sit on either side of the limit: 16 letters and ".txt" make 20 characters, one
  // letter more makes 21.
  for (const std::string name : {"abcdefghijklmnop.txt", "abcdefghijklmnopq.txt"}) {
    SCOPED_TRACE(name);
    host::TestMachine machine(edit_test::EditorMachine());
    ASSERT_TRUE(machine.ok()) << machine.error();
    machine.WriteFile(0, name, "x\n");
    efi_test::ShellSession session = edit_test::RunEditor(machine, "edit " + name + "\n{wait \"Lines Read\"}{noenter}");
    EXPECT_EQ(session.screen.at(0), TitleRow(name, false, false));
  }
  // The loop compares the screen with TitleRow only, so this checks the helper itself against a
  // row written out in full: 17 characters, "..." and three blanks fill the 23 columns.
  EXPECT_EQ(TitleRow("abcdefghijklmnopq.txt", false, false),
            "UEFI EDIT abcdefghijklmnopq...        ASCII");
}

// The input bar keeps the end of a long answer in view; Backspace takes characters back.
TEST(EditScreen, InputBarScrollsALongAnswer) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.txt", "x\n");
  const std::string typed(90, 'n');
  // No Enter follows the answer, so the input bar is still open on the bottom row when the screen
  // is taken.
  efi_test::ShellSession session = edit_test::RunEditor(
      machine, "edit t.txt\n{wait \"Lines Read\"}{ctrl-o}" + typed + "xyz{bs}{noenter}");
  // The prompt "File Name to Open: " and the blank after it take 20 columns: 59 remain,
  // the last column left empty.
  const std::string answer = typed + "xy";
  // The answer is 92 characters after Backspace removed the "z". The last 59 are expected: 57
  // times "n" and then "xy".
  EXPECT_EQ(session.screen.at(24), "File Name to Open:  " + answer.substr(answer.size() - 59));
}

}  // namespace
