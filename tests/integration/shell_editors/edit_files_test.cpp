// edit: files of every format opened and saved unchanged, byte for byte; new files;
// the file type switched; a save that cannot happen keeping the old file.
#include <gtest/gtest.h>

#include <filesystem>

#include "edit_session.h"

namespace {

using edit_test::Bytes;

// Includes the wait for "Lines Read", so it can follow the command line directly. The second wait
// lets the save finish before Ctrl-Q.
constexpr char kSaveAndExit[] = "{wait \"Lines Read\"}{ctrl-s}{enter}{noenter}\n{wait \"Lines Wrote\"}{ctrl-q}{noenter}";

struct FormatCase {
  const char *name;
  // The whole file, the byte order mark included where there is one. A std::string can also carry
  // zero bytes.
  std::string bytes;
};

// Built from the iterators of the data, so the zero high bytes of plain letters do not cut the
// string short.
std::string Ucs2(const std::u16string &Text) {
  std::vector<uint8_t> data = efi_test::DataOf(Text);
  return std::string(data.begin(), data.end());
}

// The byte order mark of little-endian UTF-16, which the expected contents of Unicode files start
// with.
const std::string kMark("\xFF\xFE", 2);

class EditFormats : public testing::TestWithParam<FormatCase> {};

// Opens a file, saves it without typing anything and expects the same bytes, so whatever the
// editor notes about encoding and line ends while reading must survive until the write.
TEST_P(EditFormats, SaveUnchanged) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "f.txt", GetParam().bytes);
  efi_test::ShellSession session = edit_test::RunEditor(machine, std::string("edit f.txt\n") + kSaveAndExit);
  EXPECT_EQ(machine.ReadFile(0, "f.txt"), GetParam().bytes) << session.transcript;
  // Nothing is left beside it.
  size_t files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(machine.VolumeFolder(0))) {
    (void)entry;
    ++files;
  }
  // The volume holds f.txt alone before the session, so a second entry would be something the save
  // left behind.
  EXPECT_EQ(files, 1u);
}

// Mixed has CR LF, LF, CR and LF CR in one file and an empty line near its end, so a single line
// end chosen for the whole file would fail it. OneByteFF is half of a mark and has to stay an
// ordinary byte. Ucs2MarkOnly has no text at all, yet its two bytes must come back. Nul passes its
// length of 4, because a bare literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, EditFormats,
    testing::Values(FormatCase{"Lf", "one\ntwo\n"}, FormatCase{"CrLf", "one\r\ntwo\r\n"},
                    FormatCase{"Cr", "one\rtwo\r"}, FormatCase{"LfCr", "one\n\rtwo\n\r"},
                    FormatCase{"Mixed", "a\r\nb\nc\rd\n\re\r\n\nf"}, FormatCase{"NoLastLineEnd", "alpha\nbeta"},
                    FormatCase{"Empty", ""}, FormatCase{"OneByteFF", "\xFF"},
                    FormatCase{"HighBytes", "caf\xE9\t\x01\n"}, FormatCase{"Nul", std::string("a\0b\n", 4)},
                    FormatCase{"Ucs2CrLf", kMark + Ucs2(u"hi\r\nthere\r\n")},
                    FormatCase{"Ucs2MixedNoEnd", kMark + Ucs2(u"\u00e9\u20ac\nx\ry")},
                    FormatCase{"Ucs2MarkOnly", kMark}),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// Three bytes are the mark and half a character. The file is refused before an editor screen
// opens, which is why the echo can be typed right after the command.
TEST(EditFiles, OddUcs2FileIsRefused) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The literal is in two pieces because "a" is a hexadecimal digit and would otherwise be read as
  // part of the \xFE escape.
  machine.WriteFile(0, "odd.txt", "\xFF\xFE" "a");
  efi_test::ShellSession session = edit_test::RunEditor(machine, "edit odd.txt\necho %lasterror%\n");
  EXPECT_EQ(efi_test::OutputOf(session, "edit odd.txt"), (efi_test::Lines{"edit: File Format Wrong"}));
  EXPECT_EQ(efi_test::OutputOf(session, "echo %lasterror%"), (efi_test::Lines{"0x1"}));
  EXPECT_EQ(machine.ReadFile(0, "odd.txt"), std::string("\xFF\xFE" "a"));
}

// With NewFile0.txt and NewFile1.txt taken, edit without a name proposes NewFile2.txt, and Enter
// at the save prompt accepts it.
TEST(EditFiles, NewFileIsUcs2WithCrLf) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "NewFile0.txt", "x");
  machine.WriteFile(0, "NewFile1.txt", "y");
  efi_test::ShellSession session = edit_test::RunEditor(
      machine, "edit\n{wait \"0 Lines Read\"}ab{enter}cd{ctrl-s}{enter}{noenter}\n{wait \"Lines Wrote\"}{ctrl-q}{noenter}");
  // The CR LF comes from the one Enter typed; nothing is added after the last line.
  EXPECT_EQ(machine.ReadFile(0, "NewFile2.txt"), kMark + Ucs2(u"ab\r\ncd")) << session.transcript;
}

// An untouched new buffer is not modified, so Ctrl-Q leaves without a question and the name never
// reaches the volume.
TEST(EditFiles, NamedNewFileIsNotCreatedUntilSaved) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  edit_test::RunEditor(machine, "edit fresh.txt\n{wait \"0 Lines Read\"}{ctrl-q}{noenter}");
  EXPECT_FALSE(machine.ReadFile(0, "fresh.txt").has_value());
}

TEST(EditFiles, FileTypeSwitchedToAsciiDropsTheMark) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // U+0142 is stored as the bytes 42 01. Its low byte is the letter B, so the saved text starts
  // with "AB".
  machine.WriteFile(0, "u.txt", kMark + Ucs2(u"A\u0142\r\nb"));
  edit_test::RunEditor(machine, std::string("edit u.txt\n{wait \"Lines Read\"}{ctrl-t}{ctrl-s}{enter}{noenter}\n") +
                                    "{wait \"Lines Wrote\"}{ctrl-q}{noenter}");
  // Each character keeps only its low byte.
  EXPECT_EQ(machine.ReadFile(0, "u.txt"), std::string("A\x42\r\nb"));
}

// Only the encoding changes: the line keeps its lone LF and does not get the CR LF of a new file.
// The result is 8 bytes, the mark and three characters of two bytes each.
TEST(EditFiles, AsciiSwitchedToUnicodeWithF10) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "a.txt", "ok\n");
  edit_test::RunEditor(machine, std::string("edit a.txt\n{wait \"Lines Read\"}{f10}{ctrl-s}{enter}{noenter}\n") +
                                    "{wait \"Lines Wrote\"}{ctrl-q}{noenter}");
  EXPECT_EQ(machine.ReadFile(0, "a.txt"), kMark + Ucs2(u"ok\n"));
}

TEST(EditFiles, SaveOntoReadOnlyVolumeKeepsTheOriginal) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Volume 1 is the read-only one; the file is put there from the host's side, not through the
  // shell.
  machine.WriteFile(1, "keep.txt", "original\n");
  // The failed save leaves the buffer modified, so Ctrl-Q asks and "n" is needed to get out.
  // Pauses stand where no "Lines Wrote" will come to wait for.
  efi_test::ShellSession session = edit_test::RunEditor(
      machine, "edit fs1:\\keep.txt\n{wait \"Lines Read\"}more {ctrl-s}{enter}{noenter}\n{pause 50}{ctrl-q}{noenter}\n"
               "{pause 50}n{noenter}");
  EXPECT_EQ(machine.ReadFile(1, "keep.txt"), std::string("original\n"));
  // Searched in the transcript, which covers the session, because later prompts can replace the
  // message on the screen.
  EXPECT_NE(session.transcript.find("Create File Failed"), std::string::npos) << session.transcript;
}

// Tries a name that does not exist on fs1: and then one that does. Nothing was typed into the
// text, so the final Ctrl-Q needs no answer.
TEST(EditFiles, SaveAsOntoReadOnlyVolumeIsReported) {
  host::TestMachine machine(edit_test::EditorMachine());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "mine.txt", "mine\n");
  machine.WriteFile(1, "keep.txt", "original\n");
  efi_test::ShellSession session = edit_test::RunEditor(
      machine, "edit mine.txt\n{wait \"Lines Read\"}{ctrl-s}fs1:\\new.txt\n{pause 50}{ctrl-s}fs1:\\keep.txt\n"
               "{pause 50}{ctrl-q}{noenter}");
  // One message is enough for this check; the file checks after it cover the two targets
  // separately.
  EXPECT_NE(session.transcript.find("Create File Failed"), std::string::npos) << session.transcript;
  EXPECT_EQ(machine.ReadFile(1, "keep.txt"), std::string("original\n"));
  EXPECT_FALSE(machine.ReadFile(1, "new.txt").has_value());
  EXPECT_EQ(machine.ReadFile(0, "mine.txt"), std::string("mine\n"));
}

}  // namespace
