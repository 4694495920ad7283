// hexedit on files: the screen, the editing keys and menu commands checked in the file
// they saved, the unsaved-changes question and the command's own errors.
#include <gtest/gtest.h>

#include "edit_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Saves under the name the editor offers, by pressing Enter at the name prompt, then quits. The
// wait for "Lines Wrote" must stand between the two: Ctrl-Q typed before the save is done would
// meet a buffer still marked modified and bring up the save question instead.
constexpr char kSaveAndExit[] = "{ctrl-s}{enter}{noenter}\n{wait \"Lines Wrote\"}{ctrl-q}{noenter}";

// The name is padded to 23 columns, so "Modified" starts at column 36 counted from 0. Name must
// not be longer than 23 characters: the subtraction is unsigned and would wrap to a huge count.
// Trailing blanks are cut because screen rows are compared without them, which leaves "UEFI
// HEXEDIT s.bin" for an unmodified file.
std::string HexTitle(const std::string &Name, bool Modified) {
  std::string row = "UEFI HEXEDIT " + Name + std::string(23 - Name.size(), ' ') + (Modified ? "Modified" : "");
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Builds the bottom row at fixed columns: the message from column 2, the mode and help text in
// columns 59 to 78. Both replacements swap equal lengths, so the row stays 80 wide, and the last
// blank is then dropped. A message over 57 characters would run into the right-hand text.
std::string HexStatus(const std::string &Message) {
  std::string row(80, ' ');
  row.replace(2, Message.size(), Message);
  row.replace(59, 20, "|OVR|   Help: Ctrl-E");
  return row.substr(0, 79);
}

struct HexCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits or underscores.
  const char *name;
  std::string before;
  std::string keys;  // typed once the file is shown
  std::string after;
};

class HexeditKeys : public testing::TestWithParam<HexCase> {};

TEST_P(HexeditKeys, SavedFile) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.bin", GetParam().before);
  // Keys typed before "Lines Read" shows could reach the editor while it has no file yet, so the
  // wait comes first. GetParam().keys is joined in as it stands, which lets a case contain "\n" to
  // answer a prompt, as the offset cases do.
  efi_test::ShellSession session =
      edit_test::RunEditor(machine, "hexedit t.bin\n{wait \"Lines Read\"}" + GetParam().keys + kSaveAndExit);
  EXPECT_EQ(machine.ReadFile(0, "t.bin"), GetParam().after) << session.transcript;
}

// Fills one row of sixteen bytes and four bytes of a second, "ghij" at offsets 0x10 to 0x13, so
// that moves between a full and a short row can be checked.
const std::string k20 = "0123456789abcdefghij";

// Digits typed at the cursor replace a byte, so the place where 'A' (41) lands shows where a move
// ended. Offsets are read as hex: 12 is byte 18, the 'i' of k20. End on a full row stops on the
// second digit of its last byte, so 1 turns 'f' (0x66) into 0x61. Down from column 5 to the
// four-byte row stops at column 4, where typing appends. A block includes both marked bytes: marks
// on 'b' and 'd' of "abcdef" cut "bcd" and leave "aef". Pasting keeps the cut bytes for another
// paste.
INSTANTIATE_TEST_SUITE_P(
    Keys, HexeditKeys,
    testing::Values(HexCase{"TwoDigitsMakeAByte", "xyz", "41", "Ayz"},
                    // (0x12 x 16 + 3) AND 0xFF.
                    HexCase{"OneDigitThenMoveAway", "\x12" "b", "3{right}", "\x23" "b"},
                    HexCase{"SecondDigitGoesToNextByte", "xyz", "4142", "ABz"},
                    HexCase{"TypingPastTheEndAppends", "ab", "{end}42", "abB"},
                    HexCase{"SixteenthByteOpensANewLine", "0123456789abcde", "{end}4142", "0123456789abcdeAB"},
                    HexCase{"EmptyFileGrows", "", "414243", "ABC"},
                    HexCase{"DeleteRemovesTheByte", "abc", "{right}{del}", "ac"},
                    HexCase{"DeletePastTheEndDoesNothing", "abc", "{end}{del}", "abc"},
                    HexCase{"BackspaceRemovesTheByteBefore", "abc", "{right}{bs}", "bc"},
                    HexCase{"BackspaceAtTheStartDoesNothing", "abc", "{bs}", "abc"},
                    HexCase{"DownToAShorterLineStopsPastItsData", k20, "{right}{right}{right}{right}{right}{down}41",
                            k20 + "A"},
                    HexCase{"DownKeepsTheByte", k20, "{right}{down}41", "0123456789abcdefgAij"},
                    HexCase{"LeftWrapsToTheLineAbove", k20, "{down}{left}41", "0123456789abcdeAghij"},
                    HexCase{"RightWrapsToTheNextLine", k20, "{end}{right}41", "0123456789abcdefAhij"},
                    HexCase{"EndOfAFullLineIsItsSecondDigit", k20, "{end}1", "0123456789abcde" "\x61" "ghij"},
                    HexCase{"HomeGoesToTheFirstByte", "abc", "{right}{right}{home}41", "Abc"},
                    HexCase{"PageDownStopsAtTheLastLine", k20, "{pgdn}{pgdn}41", "0123456789abcdefAhij"},
                    HexCase{"PageUpStopsAtTheFirstLine", k20, "{down}{pgup}41", "A123456789abcdefghij"},
                    HexCase{"GoToOffset", k20, "{ctrl-g}12\n41", "0123456789abcdefghAj"},
                    HexCase{"GoToOffsetAtTheSizeIsRefused", "abc", "{f1}3\n41", "Abc"},
                    HexCase{"CutThenPasteAtTheEnd", "abcdef", "{right}{ctrl-t}{right}{right}{ctrl-d}{ctrl-x}{end}{ctrl-v}",
                            "aefbcd"},
                    HexCase{"FunctionKeysCutAndPaste", "abcdef", "{f4}{right}{f5}{f6}{right}{f7}{f7}", "cababdef"},
                    HexCase{"CutTheWholeBuffer", "abc", "{ctrl-t}{end}{left}{ctrl-d}{ctrl-x}", ""}),
    [](const testing::TestParamInfo<HexCase> &info) { return std::string(info.param.name); });

TEST(HexeditScreen, RowsOfSixteenBytes) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "s.bin", std::string("0123456789ABCDEF\x01\x7E", 18));
  efi_test::ShellSession session = edit_test::RunEditor(machine, "hexedit s.bin\n{wait \"Lines Read\"}{noenter}");
  // An assertion that stops the test, since the checks below index up to row 24.
  ASSERT_EQ(session.screen.size(), 25u) << session.transcript;
  EXPECT_EQ(session.screen[0], HexTitle("s.bin", false));
  // The offset is hex, right-aligned in eight columns, and a second blank parts the eighth byte
  // from the ninth.
  EXPECT_EQ(session.screen[1], "       0 30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  0123456789ABCDEF");
  // The 45 blanks keep the text column in line with the row above: 14 absent bytes of three
  // columns, one for the middle gap and two before the text. 0x01 has no printable form and shows
  // as a dot, while 0x7E shows as itself.
  EXPECT_EQ(session.screen[2], "      10 01 7E" + std::string(45, ' ') + ".~");
  EXPECT_EQ(session.screen[3], "");
  // The count is of sixteen-byte rows, not bytes: 18 bytes make 2.
  EXPECT_EQ(session.screen[24], HexStatus("2 Lines Read"));
}

// A file that ends exactly at a row's end still gets the next offset, 10, with no bytes after it,
// which is the place where appended bytes go. Typing 41 also shows that the hex column, the text
// column and the title follow an edit at once.
TEST(HexeditScreen, SixteenBytesEndWithAnEmptyLine) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "s.bin", "0123456789ABCDEF");
  efi_test::ShellSession session = edit_test::RunEditor(machine, "hexedit s.bin\n{wait \"Lines Read\"}41{noenter}");
  ASSERT_EQ(session.screen.size(), 25u) << session.transcript;
  EXPECT_EQ(session.screen[0], HexTitle("s.bin", true));
  EXPECT_EQ(session.screen[1], "       0 41 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  A123456789ABCDEF");
  EXPECT_EQ(session.screen[2], "      10");
}

// With three bytes in the file, offset 3 is one past the last byte and is refused. End goes to
// that same place, so neither a block start nor a block end can be set there.
TEST(HexeditScreen, StatusMessages) {
  struct Message {
    const char *keys;
    const char *text;
  };
  for (const Message &m : {Message{"{f11}", "Unknown Command"}, Message{"{esc}", "Unknown Command"},
                           Message{"{ins}", "Unknown Command"}, Message{"{ctrl-g}3\n", "Invalid Offset"},
                           Message{"{ctrl-x}", "No Block is Selected"}, Message{"{ctrl-v}", "Nothing to Paste"},
                           Message{"{end}{ctrl-t}", "Invalid Block Start"},
                           Message{"{end}{ctrl-d}", "Invalid Block End"}}) {
    SCOPED_TRACE(m.keys);
    // A new machine for each message, so that no selection, cut bytes or status text of an earlier
    // round can decide the result.
    host::TestMachine machine(edit_test::EditorMachine());
    ASSERT_TRUE(machine.ok()) << machine.error();
    machine.WriteFile(0, "s.bin", "abc");
    efi_test::ShellSession session =
        edit_test::RunEditor(machine, std::string("hexedit s.bin\n{wait \"Lines Read\"}") + m.keys + "{noenter}");
    ASSERT_EQ(session.screen.size(), 25u) << session.transcript;
    EXPECT_EQ(session.screen[24], HexStatus(m.text)) << session.transcript;
  }
}

TEST(HexeditScreen, HelpScreen) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "s.bin", "abc");
  efi_test::ShellSession session = edit_test::RunEditor(machine, "hexedit s.bin\n{wait \"Lines Read\"}{ctrl-e}{noenter}");
  ASSERT_EQ(session.screen.size(), 25u) << session.transcript;
  EXPECT_EQ(session.screen[1], "Help");
  EXPECT_EQ(session.screen[3], "Control Key   Function Key   Command");
  // Rows 5 and 14 are the first and last of the command table, F1 and F10. Checking both ends also
  // fixes the number of rows between them.
  EXPECT_EQ(session.screen[5], "Ctrl-G        F1             Go To Offset");
  EXPECT_EQ(session.screen[14], "Ctrl-M        F10            Open Memory");
  EXPECT_EQ(session.screen[16], "Use Ctrl-W to exit this help");
}

TEST(HexeditExit, AskedWhenModified) {
  struct Answer {
    const char *key;
    std::string saved;
  };
  // Typing 41 turns "old" into "Ald", so the saved text tells which answer was taken. "y" writes
  // to the file that was opened without asking for a name.
  for (const Answer &answer : {Answer{"n", "old"}, Answer{"y", "Ald"}}) {
    SCOPED_TRACE(answer.key);
    host::TestMachine machine(edit_test::EditorMachine());
    ASSERT_TRUE(machine.ok()) << machine.error();
    machine.WriteFile(0, "t.bin", "old");
    // The wait for the shell's prompt makes sure that the editor has closed before echo is typed;
    // otherwise its letters could go to the editor as keys.
    efi_test::ShellSession session = edit_test::RunEditor(
        machine, std::string("hexedit t.bin\n{wait \"Lines Read\"}41{ctrl-q}{noenter}\n"
                             "{wait \"Buffer modified. Save (Yes/No/Cancel) ? \"}") +
                     answer.key + "{noenter}\n{wait \"FS0:\\\\> \"}echo done %lasterror%\n");
    EXPECT_EQ(machine.ReadFile(0, "t.bin"), answer.saved);
    // Leaving the editor counts as success whether the changes were saved or dropped.
    EXPECT_EQ(OutputOf(session, "echo done %lasterror%"), Lines{"done 0x0"}) << session.transcript;
  }
}

// F3 brings up the same question as Ctrl-Q. The keys end with the editor still open, so the last
// screen must be the editor's own with "Modified" in the title, and the file must still hold its
// old bytes.
TEST(HexeditExit, CancelStaysInTheEditor) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.bin", "old");
  efi_test::ShellSession session =
      edit_test::RunEditor(machine, "hexedit t.bin\n{wait \"Lines Read\"}41{f3}{noenter}\n{wait \"Save\"}c{noenter}");
  ASSERT_EQ(session.screen.size(), 25u) << session.transcript;
  EXPECT_EQ(session.screen[0], HexTitle("t.bin", true));
  EXPECT_EQ(machine.ReadFile(0, "t.bin"), "old");
}

TEST(HexeditSave, UnderAnotherNameKeepsTheFile) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.bin", "old");
  // The typed name must replace the one offered at the prompt, not be added to it, or copy.bin
  // would not exist. The edit goes to the copy alone.
  efi_test::ShellSession session = edit_test::RunEditor(
      machine, "hexedit -f t.bin\n{wait \"Lines Read\"}41{ctrl-s}{noenter}\ncopy.bin\n{wait \"Lines Wrote\"}{ctrl-q}{noenter}");
  EXPECT_EQ(machine.ReadFile(0, "t.bin"), "old") << session.transcript;
  EXPECT_EQ(machine.ReadFile(0, "copy.bin"), "Ald");
}

// The new contents are shorter than the old file's, so this also checks that the rest is cut off:
// writing "old" over "other" without that would leave "older". No key edits the buffer first, so
// an unmodified buffer can be saved too.
TEST(HexeditSave, OverAnExistingFileAfterTheQuestion) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "t.bin", "old");
  machine.WriteFile(0, "other.bin", "other");
  efi_test::ShellSession session = edit_test::RunEditor(
      machine, "hexedit t.bin\n{wait \"Lines Read\"}{ctrl-s}{noenter}\nother.bin\n{wait \"Overwrite\"}y{noenter}\n"
               "{wait \"Lines Wrote\"}{ctrl-q}{noenter}");
  EXPECT_EQ(machine.ReadFile(0, "other.bin"), "old") << session.transcript;
}

// Without a name the editor starts with an empty buffer and still reports "Lines Read", so the
// usual wait works. Enter at the save prompt accepts the name it made up, NewFile0.bin.
TEST(HexeditSave, NewFileWithoutArguments) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = edit_test::RunEditor(machine, std::string("hexedit\n{wait \"Lines Read\"}4142") + kSaveAndExit);
  EXPECT_EQ(machine.ReadFile(0, "NewFile0.bin"), "AB") << session.transcript;
}

struct ErrorCase {
  const char *line;
  Lines output;
  // The text %lasterror% expands to, in hex with its "0x".
  const char *status;
};

class HexeditErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(HexeditErrors, ReportedWithAStatus) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Writing a file inside it is what creates the directory that the "hexedit dir" case tries to
  // open.
  machine.WriteFile(0, "dir/inside.txt", "x");
  std::string line = GetParam().line;
  // The echo must come directly after the command, since the next command to run sets lasterror
  // anew.
  efi_test::ShellSession session = edit_test::RunEditor(machine, line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

// The four usage errors are found in the arguments and give 0x2. The directory gets past them and
// fails only when it is read, which gives 0x3.
INSTANTIATE_TEST_SUITE_P(
    Refused, HexeditErrors,
    testing::Values(ErrorCase{"hexedit -x", {"hexedit: Unknown flag - '-x'"}, "0x2"},
                    ErrorCase{"hexedit a b", {"hexedit: Too many arguments."}, "0x2"},
                    ErrorCase{"hexedit -f", {"hexedit: Too few arguments."}, "0x2"},
                    ErrorCase{"hexedit -f a b", {"hexedit: Too many arguments."}, "0x2"},
                    ErrorCase{"hexedit dir", {"Read error on file dir: Invalid Parameter"}, "0x3"}));

}  // namespace
