// edit: the menu commands and editing keys, checked in the file they saved; the
// command's own errors.
#include <gtest/gtest.h>

#include "edit_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Waiting for "Lines Wrote" before Ctrl-Q makes sure the save is over when the editor is told to
// leave. A saved buffer no longer counts as modified, so Ctrl-Q brings no question here.
constexpr char kSaveAndExit[] = "{ctrl-s}{enter}{noenter}\n{wait \"Lines Wrote\"}{ctrl-q}{noenter}";

// The texts before and after are compared as raw bytes, so the line ends in them are part of what
// a case checks.
struct EditCase {
  const char *name;
  std::string before;
  // The save keys are appended straight after these, so a case has to finish every question it
  // opens; otherwise Ctrl-S would be typed into a prompt instead of the text.
  std::string keys;  // typed once the file is shown
  std::string after;
};

class EditCommands : public testing::TestWithParam<EditCase> {};

// Runs each case on a machine of its own and judges it by the saved file alone. The cursor is
// therefore checked indirectly: a case types a mark such as "!" or ">" and looks where it landed.
TEST_P(EditCommands, SavedFile) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.txt", GetParam().before);
  // The wait holds the case's keys back until the editor has reported the file as loaded.
  efi_test::ShellSession session =
      edit_test::RunEditor(machine, "edit t.txt\n{wait \"Lines Read\"}" + GetParam().keys + kSaveAndExit);
  EXPECT_EQ(machine.ReadFile(0, "t.txt"), GetParam().after) << session.transcript;
}

// Some results worth tracing. ReplaceSecond gives an empty replacement, so "ab ab ab" loses its
// middle "ab" and keeps both blanks. DeleteJoins keeps the line end of the upper line: "ab\n" and
// "cd\r\n" become "abcd\n". EnterSplits gives the new break the CR LF of the line it splits. In
// CutAndPasteTwice the cut leaves "b", "c" with the cursor on "b"; after moving down, each paste
// goes in above "c". PageDownStopsAtLastLine ends on the empty line after the final line end. The
// name field becomes part of the test name, so it must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditCommands,
    testing::Values(
        EditCase{"ReplaceAll", "one two one\r\nthree one\n", "{ctrl-r}one\n1\na{noenter}\n",
                 "1 two 1\r\nthree 1\n"},
        // Yes, then no to the next match's question; then no more.
        EditCase{"ReplaceOnce", "ab ab ab\n", "{ctrl-r}ab\nX\ny{noenter}\nn{noenter}\n", "X ab ab\n"},
        // Skip the first, replace the second, stop.
        EditCase{"ReplaceSecond", "ab ab ab\n", "{f5}ab\n\nn{noenter}\ny{noenter}\ny{noenter}\nn{noenter}\n",
                 "ab  ab\n"},
        EditCase{"ReplaceAllFromCursor", "x x\nx\n", "{right}{right}{ctrl-r}x\nyy\na{noenter}\n", "x yy\nyy\n"},
        EditCase{"SearchThenType", "alpha\nbeta gamma\n", "{ctrl-f}gam\nn{noenter}\n!", "alpha\nbeta !gamma\n"},
        EditCase{"SearchNext", "ab\nab\nab\n", "{f4}b\ny{noenter}\nn{noenter}\n#", "ab\na#b\nab\n"},
        EditCase{"SearchNotFoundStays", "ab\ncd\n", "{down}{ctrl-f}ab\n#", "ab\n#cd\n"},
        EditCase{"GoToLine", "1\n2\n3\n4\n", "{ctrl-g}3\n>", "1\n2\n>3\n4\n"},
        EditCase{"GoToNoSuchLine", "1\n2\n", "{f1}9\n>", ">1\n2\n"},
        EditCase{"EnterSplits", "abcd\r\n", "{right}{right}{enter}", "ab\r\ncd\r\n"},
        EditCase{"BackspaceJoins", "ab\ncd\n", "{down}{bs}", "abcd\n"},
        EditCase{"BackspaceAtStartDoesNothing", "ab\n", "{bs}", "ab\n"},
        EditCase{"DeleteJoins", "ab\ncd\r\n", "{end}{del}", "abcd\n"},
        EditCase{"DeleteAtEndOfFileDoesNothing", "ab", "{end}{del}", "ab"},
        EditCase{"CutOnlyLine", "only", "{ctrl-k}", ""},
        EditCase{"CutAndPasteTwice", "a\nb\nc\n", "{f6}{down}{f7}{f7}", "b\na\na\nc\n"},
        EditCase{"PageDownStopsAtLastLine", "1\n2\n3\n", "{pgdn}{pgdn}>", "1\n2\n3\n>"},
        EditCase{"PageUpStopsAtFirstLine", "1\n2\n3\n", "{down}{pgup}>", ">1\n2\n3\n"},
        EditCase{"LeftWrapsToLineAbove", "ab\ncd\n", "{down}{left}!", "ab!\ncd\n"},
        EditCase{"RightWrapsToNextLine", "ab\ncd\n", "{end}{right}!", "ab\n!cd\n"}),
    [](const testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

// Quits a modified buffer once with "n" and once with "y". "new " is typed at the start of "old",
// so the file reads "new old" only if the answer saved it.
TEST(EditExit, AskedWhenModified) {
  struct Answer {
    const char *key;
    std::string saved;
  };
  // Each answer ends the editor, so both start again from a new machine and a fresh "old" file.
  for (const Answer &answer : {Answer{"n", "old\n"}, Answer{"y", "new old\n"}}) {
    SCOPED_TRACE(answer.key);
    host::TestMachine machine(edit_test::EditorMachine());
    ASSERT_TRUE(machine.ok()) << machine.error();
    machine.WriteFile(0, "t.txt", "old\n");
    // The wait for the shell's prompt keeps "echo done" from being typed while the editor is still
    // closing.
    efi_test::ShellSession session = edit_test::RunEditor(
        machine, std::string("edit t.txt\n{wait \"Lines Read\"}new {ctrl-q}{noenter}\n{wait \"Save (Yes/No/Cancel)\"}") +
                     answer.key + "{noenter}\n{wait \"FS0:\\\\> \"}echo done\n");
    EXPECT_EQ(machine.ReadFile(0, "t.txt"), answer.saved);
    // The echo shows that the shell takes commands again after the editor has left.
    EXPECT_EQ(OutputOf(session, "echo done"), Lines{"done"}) << session.transcript;
  }
}

// The script stops after the "c", with the editor still open, so the final screen is the editor's
// own. The title must still say "Modified" and the typed "x" must still be in the first text row.
TEST(EditExit, CancelStaysInTheEditor) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.txt", "old\n");
  efi_test::ShellSession session =
      edit_test::RunEditor(machine, "edit t.txt\n{wait \"Lines Read\"}x{ctrl-q}{noenter}\n{wait \"Save\"}c{noenter}");
  EXPECT_EQ(session.screen[0], edit_test::TitleRow("t.txt", false, true));
  EXPECT_EQ(session.screen[1], "xold");
}

// A command line that ends before any editor screen, with its message and the status the shell
// holds afterwards.
struct ErrorCase {
  const char *line;
  Lines output;
  // Compared as text, exactly as echo prints it: "0x2", not a number.
  const char *status;
};

class EditErrors : public testing::TestWithParam<ErrorCase> {};

// No editor keys are sent: a refused command returns to the prompt, and the next line typed there
// reads the status.
TEST_P(EditErrors, ReportedWithAStatus) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Writing a file inside it makes "dir" exist as a directory for the "edit dir" case.
  machine.WriteFile(0, "dir/inside.txt", "x");
  // The same text is typed and then used to look up the command's output in the session.
  std::string line = GetParam().line;
  efi_test::ShellSession session = edit_test::RunEditor(machine, line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

// With no name generator given, these cases are numbered 0, 1 and 2 in the test's name.
INSTANTIATE_TEST_SUITE_P(Refused, EditErrors,
                         testing::Values(ErrorCase{"edit -x", {"edit: Unknown flag - '-x'"}, "0x2"},
                                         ErrorCase{"edit a b", {"edit: Too many arguments."}, "0x2"},
                                         ErrorCase{"edit dir", {"edit: Directory Can Not Be Edited"}, "0x2"}));

}  // namespace

namespace {

// The "!" typed after the mouse input shows in the saved file where the cursor was.
struct MouseCase {
  const char *name;
  std::string keys;  // typed once the file is shown, then "!"
  std::string after;
};

class EditMouse : public testing::TestWithParam<MouseCase> {};

// 50 counts are one cell: the left button puts the cursor under the mouse, which starts
// at the top-left text cell.
TEST_P(EditMouse, LeftButtonPutsTheCursor) {
  host::TestMachineOptions options = edit_test::EditorMachine();
  // The pointer is an option of the machine, so it must be set before the machine is built.
  options.pointer = true;
  host::TestMachine machine(options);
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.txt", "abc\ndef\nghi\n");
  efi_test::ShellSession session =
      edit_test::RunEditor(machine, "edit t.txt\n{wait \"Lines Read\"}" + GetParam().keys + "!" + kSaveAndExit);
  EXPECT_EQ(machine.ReadFile(0, "t.txt"), GetParam().after) << session.transcript;
}

// {mouse 100 50 left} is 100/50 = 2 columns and 50/50 = 1 row, so "!" lands before the "f" of
// "def". Movement adds up without the button too: MoveThenClick goes 2 across and 1 down, then 1
// down more with the button, and ends in "gh!i". In AboveTheTextStopsAtTheFirstRow the mouse is on
// the second row when -500 asks for ten rows up; it stops at the first, one column in.
// BelowTheLastLineStopsAtIt ends on the empty line after "ghi".
INSTANTIATE_TEST_SUITE_P(
    Pointer, EditMouse,
    testing::Values(MouseCase{"ClickTwoAcrossOneDown", "{mouse 100 50 left}", "abc\nde!f\nghi\n"},
                    MouseCase{"MoveThenClick", "{mouse 100 50}{mouse 0 50 left}", "abc\ndef\ngh!i\n"},
                    MouseCase{"MoveWithoutButtonLeavesTheCursor", "{mouse 100 50}", "!abc\ndef\nghi\n"},
                    // Half a cell twice makes one.
                    MouseCase{"PartsOfACellAddUp", "{mouse 25 0}{mouse 25 0 left}", "a!bc\ndef\nghi\n"},
                    MouseCase{"PastTheLineEndStopsAtIt", "{mouse 1000 0 left}", "abc!\ndef\nghi\n"},
                    MouseCase{"BelowTheLastLineStopsAtIt", "{mouse 0 1000 left}", "abc\ndef\nghi\n!"},
                    MouseCase{"AboveTheTextStopsAtTheFirstRow", "{mouse 0 50}{mouse 50 -500 left}",
                              "a!bc\ndef\nghi\n"}),
    [](const testing::TestParamInfo<MouseCase> &info) { return std::string(info.param.name); });

}  // namespace
