// eficompress and efidecompress on files of a hosted volume: round trips, targets that were
// longer before, and the refusals with their messages and statuses.
#include <gtest/gtest.h>

#include "efi_test/shell_session.h"
#include "option_rom_builder.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;
using option_rom_test::Bytes;

// The line number wraps after 97 lines, so longer texts repeat themselves and compress well. The
// final resize cuts the last line to give exactly Size bytes.
std::string Text(size_t Size) {
  std::string text;
  for (int i = 0; text.size() < Size; ++i) text += "line " + std::to_string(i % 97) + " of the file\r\n";
  text.resize(Size);
  return text;
}

// Reads four bytes, lowest first: 50 C3 00 00 gives 0xC350, which is 50000. The casts to uint8_t
// keep a byte above 0x7F from being sign-extended, and the top byte is widened before its shift so
// that it does not run into the sign of an int. The caller makes sure that At + 3 is inside the
// string.
uint32_t Le32(const std::string &B, size_t At) {
  return static_cast<uint8_t>(B[At]) | static_cast<uint8_t>(B[At + 1]) << 8 | static_cast<uint8_t>(B[At + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(B[At + 3])) << 24;
}

class CompressCommands : public testing::Test {
 protected:
  // The default argument lets the test framework construct the fixture without arguments, while
  // the derived fixture passes false to leave the decompress driver out.
  explicit CompressCommands(bool WithDecompress = true) : machine_(Options(WithDecompress)) {}
  static host::TestMachineOptions Options(bool WithDecompress) {
    host::TestMachineOptions options = efi_test::QuickMachineOptions();
    if (WithDecompress) options.drivers.push_back(DECOMPRESS_DRIVER);
    return options;
  }
  // The session first changes to fs0:, so plain names in the commands mean the same files that
  // WriteFile, File and Exists reach on volume 0. Files stay there from one Run to the next.
  efi_test::ShellSession Run(const std::string &Lines) { return efi_test::RunShellSession(machine_, "fs0:\n" + Lines); }
  // A missing file gives a marker text, so a comparison fails with a readable message instead of
  // reading an empty optional. Use Exists where absence itself is the question.
  std::string File(const std::string &Name) { return machine_.ReadFile(0, Name).value_or("<missing>"); }
  bool Exists(const std::string &Name) { return machine_.ReadFile(0, Name).has_value(); }
  host::TestMachine machine_;
};

class CompressCommandsWithoutDecompress : public CompressCommands {
 protected:
  CompressCommandsWithoutDecompress() : CompressCommands(false) {}
};

// The three inputs differ in kind: repetitive text, a real program with mixed bytes, and a single
// byte that leaves nothing to match against.
TEST_F(CompressCommands, FilesRoundTrip) {
  const Bytes program = option_rom_test::ReadFileBytes(OPTION_ROM_DRIVER);
  machine_.WriteFile(0, "text.txt", Text(50000));
  machine_.WriteFile(0, "program.bin", std::string(program.begin(), program.end()));
  machine_.WriteFile(0, "one.bin", "x");
  efi_test::ShellSession session = Run(
      "eficompress text.txt text.z\necho %lasterror%\nefidecompress text.z text.out\necho %lasterror%\n"
      "eficompress program.bin program.z\nefidecompress program.z program.out\n"
      "eficompress one.bin one.z\nefidecompress one.z one.out\n");
  EXPECT_EQ(OutputOf(session, "eficompress text.txt text.z"), Lines{});
  // The same echo line is typed twice, so the last argument picks the occurrence, counted from 1:
  // first the status of eficompress, then that of efidecompress.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 1), Lines{"0x0"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 2), Lines{"0x0"}) << session.transcript;
  EXPECT_EQ(File("text.out"), Text(50000));
  EXPECT_EQ(File("program.out"), std::string(program.begin(), program.end()));
  EXPECT_EQ(File("one.out"), "x");
  // The header: the bit stream's size (the file less 8 bytes) and the original's.
  const std::string z = File("text.z");
  // The size is asserted first because Le32 does no bounds check and reads up to byte 7.
  ASSERT_GT(z.size(), 16u);
  EXPECT_EQ(Le32(z, 0), z.size() - 8);
  EXPECT_EQ(Le32(z, 4), 50000u);
  // Under 12500 bytes shows that the repeats were really used; a stream that just stored the text
  // would pass the checks above.
  EXPECT_LT(z.size(), 50000u / 4);
}

// An older, longer target keeps no tail of its old contents.
TEST_F(CompressCommands, LongerTargetsAreReplacedWhole) {
  machine_.WriteFile(0, "small.txt", "small contents\r\n");
  // Both targets start at 5000 bytes, far more than the new contents. Overwriting from the start
  // without shortening would leave the size at 5000.
  machine_.WriteFile(0, "small.z", std::string(5000, 'Z'));
  machine_.WriteFile(0, "small.out", std::string(5000, 'O'));
  efi_test::ShellSession session = Run("eficompress small.txt small.z\nefidecompress small.z small.out\n");
  const std::string z = File("small.z");
  // The header gives the true stream size, so leftover bytes would show up here as a longer file.
  EXPECT_EQ(z.size(), Le32(z, 0) + 8u) << session.transcript;
  EXPECT_EQ(File("small.out"), "small contents\r\n");
}

TEST_F(CompressCommands, SourceFoundAlongPath) {
  // The source is in tools, not in the current directory, so it is found through the path. The
  // targets carry no directory and land in the root, where the second command and File look for
  // them.
  machine_.WriteFile(0, "tools/data.txt", Text(3000));
  efi_test::ShellSession session =
      Run("set path fs0:\\tools\neficompress data.txt data.z\nefidecompress data.z data.out\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"}) << session.transcript;
  EXPECT_EQ(File("data.out"), Text(3000));
}

// One refused command. The line is both what is typed and the key that finds its output, so lines
// must differ from one another; status is the text that %lasterror% shows afterwards.
struct Refusal {
  const char *name;
  std::string line;
  Lines output;
  const char *status;
};

TEST_F(CompressCommands, BadCommandLinesAreRefused) {
  machine_.WriteFile(0, "a.txt", "a");
  machine_.WriteFile(0, "dir/inside.txt", "b");
  // Bad arguments and directories give 0x2, invalid parameter, and a missing source gives 0xE, not
  // found. a.txt and dir exist, so each of these lines has a single thing wrong with it.
  const Refusal cases[] = {
      {"NoTarget", "eficompress a.txt", {"eficompress: Too few arguments."}, "0x2"},
      {"ThreeNames", "eficompress a.txt b c", {"eficompress: Too many arguments."}, "0x2"},
      {"UnknownFlag", "eficompress -x a.txt b", {"eficompress: Unknown flag - '-x'"}, "0x2"},
      {"MissingSource", "eficompress none.txt b", {"eficompress: File not found - 'none.txt'"}, "0xE"},
      {"SourceDirectory", "eficompress dir b", {"eficompress: Directories are not permitted - 'dir'"}, "0x2"},
      {"TargetDirectory", "eficompress a.txt dir", {"eficompress: Directories are not permitted - 'dir'"}, "0x2"},
      {"DecompressNoTarget", "efidecompress a.txt", {"efidecompress: Too few arguments."}, "0x2"},
      {"DecompressThreeNames", "efidecompress a b c", {"efidecompress: Too many arguments."}, "0x2"},
      {"DecompressMissing", "efidecompress none.z b", {"efidecompress: File not found - 'none.z'"}, "0xE"},
      {"DecompressTargetDirectory", "efidecompress a.txt dir",
       {"efidecompress: Directories are not permitted - 'dir'"}, "0x2"},
  };
  std::string lines;
  // The status is echoed right after its command, before the next one replaces it. The echo for
  // case i is therefore occurrence i + 1.
  for (const Refusal &c : cases) lines += c.line + "\necho %lasterror%\n";
  efi_test::ShellSession session = Run(lines);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(OutputOf(session, cases[i].line), cases[i].output);
    EXPECT_EQ(OutputOf(session, "echo %lasterror%", static_cast<int>(i + 1)), Lines{cases[i].status});
  }
  // Several refused lines name b as their target, and none may leave it behind.
  EXPECT_FALSE(Exists("b"));
}

TEST_F(CompressCommands, WhatIsNotCompressedIsRefusedAndNoTargetMade) {
  // Taken as a header, the first four letters "this" claim a stream of 0x73696874 bytes in a file
  // of 36. The three bytes of tiny.bin cannot even hold the 8-byte header.
  machine_.WriteFile(0, "plain.txt", "this is not a compressed file at all");
  machine_.WriteFile(0, "empty.txt", "");
  machine_.WriteFile(0, "tiny.bin", "abc");
  // A stream cut short, its header still claiming the whole.
  machine_.WriteFile(0, "whole.txt", Text(20000));
  // This needs a session of its own, because the damaged file is made from what it writes.
  efi_test::ShellSession first = Run("eficompress whole.txt whole.z\neficompress empty.txt empty.z\n");
  std::string cut = File("whole.z");
  cut.resize(cut.size() / 2);
  // Bytes 0 to 3 get the size of the shortened stream, so the header agrees with the file: a cut
  // of 1000 bytes gives 992, stored as E0 03 00 00. Bytes 4 to 7 still promise 20000 bytes, so the
  // fault comes out only when the stream is expanded.
  cut[0] = static_cast<char>(cut.size() - 8);
  cut[1] = static_cast<char>((cut.size() - 8) >> 8);
  cut[2] = cut[3] = 0;
  machine_.WriteFile(0, "cut.z", cut);
  efi_test::ShellSession session = Run(
      "efidecompress plain.txt p.out\necho %lasterror%\nefidecompress tiny.bin t.out\necho %lasterror%\n"
      "efidecompress empty.z e.out\necho %lasterror%\nefidecompress cut.z c.out\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "efidecompress plain.txt p.out"),
            (Lines{"The file does not appear to be a compressed file.  Cannot continue. \"plain.txt\"",
                   "Unable to decompress: Invalid Parameter."}));
  EXPECT_EQ(OutputOf(session, "efidecompress tiny.bin t.out"),
            (Lines{"The file does not appear to be a compressed file.  Cannot continue. \"tiny.bin\"",
                   "Unable to decompress: Invalid Parameter."}));
  // An original of no bytes is not taken for a compressed file either.
  EXPECT_EQ(OutputOf(session, "efidecompress empty.z e.out"),
            (Lines{"The file does not appear to be a compressed file.  Cannot continue. \"empty.z\""}));
  // The header passes here, so the line about the file not being compressed is absent and the
  // decoder's own error remains.
  EXPECT_EQ(OutputOf(session, "efidecompress cut.z c.out"), (Lines{"Unable to decompress: Invalid Parameter."}));
  // The four refusals share status 0x7, whatever the text before it says.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(OutputOf(session, "echo %lasterror%", i), Lines{"0x7"}) << i;
  for (const char *name : {"p.out", "t.out", "e.out", "c.out"}) EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(CompressCommandsWithoutDecompress, NoProtocolIsNotFound) {
  machine_.WriteFile(0, "a.txt", Text(100));
  efi_test::ShellSession session = Run("eficompress a.txt a.z\nefidecompress a.z a.out\necho %lasterror%\n");
  // The message also shows that eficompress worked without the protocol: if a.z were absent, the
  // answer would be a File not found line.
  EXPECT_EQ(OutputOf(session, "efidecompress a.z a.out"), Lines{"Unable to decompress: Not Found."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
  EXPECT_FALSE(Exists("a.out"));
}

}  // namespace

namespace {

// Each command's help page: its title, then its synopsis; "-?" shows the same.
TEST_F(CompressCommands, HelpPages) {
  struct Page {
    const char *command, *title, *synopsis;
  };
  const Page pages[] = {
      {"eficompress", "Compresses a file using the UEFI compression algorithm.", "EFICOMPRESS infile outfile"},
      {"efidecompress", "Decompresses a file using the UEFI decompression algorithm.", "EFIDECOMPRESS infile outfile"},
      {"loadpcirom", "Loads a PCI option ROM.", "LOADPCIROM [-nc] romfile [romfile...]"},
  };
  std::string lines;
  for (const Page &p : pages) lines += std::string("help ") + p.command + "\n" + p.command + " -?\n";
  efi_test::ShellSession session = Run(lines);
  for (const Page &p : pages) {
    SCOPED_TRACE(p.command);
    Lines page = OutputOf(session, std::string("help ") + p.command);
    // The first two lines are indexed below, so a shorter page has to end the test here.
    ASSERT_GE(page.size(), 2u);
    EXPECT_EQ(page[0], p.title);
    EXPECT_EQ(page[1], p.synopsis);
    // The whole page is compared, which covers the lines after the synopsis too.
    EXPECT_EQ(OutputOf(session, std::string(p.command) + " -?"), page);
  }
}

}  // namespace
