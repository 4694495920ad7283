// comp: the difference blocks of two files, their positions checked against cmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// The shell prints hexadecimal digits in upper case.
// cmp -l: each differing byte as its position (from 1) and the two bytes in octal.
struct CmpByte {
  unsigned long position;
  unsigned first, second;
};
// Gives the tests an independent source for positions and byte values. The list is empty for equal
// files, but also if the command cannot be started, so tests that index into it assert its size
// first.
std::vector<CmpByte> CmpList(const std::filesystem::path &One, const std::filesystem::path &Two) {
  std::string command = "cmp -l '" + One.string() + "' '" + Two.string() + "' 2>/dev/null";
  std::vector<CmpByte> bytes;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  char line[256];
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    CmpByte byte{};
    // The bytes are octal: "A" against "X" at the start reads "1 101 130", giving 0x41 and 0x58.
    // Lines without all three numbers are skipped.
    if (std::sscanf(line, "%lu %o %o", &byte.position, &byte.first, &byte.second) == 3) bytes.push_back(byte);
  }
  pclose(pipe);
  return bytes;
}

// Matches the position column of comp, eight digits padded with zeros: 10 becomes "0000000A".
std::string Hex8(unsigned long Value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08lX", Value);
  return text;
}

// Each test gets a machine of its own, so files from one cannot reach another. Run changes to fs0:
// first, because the commands name their files without a volume.
class Comp : public testing::Test {
 protected:
  Comp() : machine_(efi_test::QuickMachineOptions()) {}
  efi_test::ShellSession Run(const std::string &Lines) {
    return efi_test::RunShellSession(machine_, "fs0:\n" + Lines);
  }
  // Returns the path on the host, so that cmp can read the same file comp sees on the volume.
  std::filesystem::path Write(const std::string &Name, const std::string &Content) {
    machine_.WriteFile(0, Name, Content);
    return machine_.VolumeFolder(0) / Name;
  }
  host::TestMachine machine_;
};

TEST_F(Comp, IdenticalFilesShowNoDifference) {
  Write("a.bin", "same bytes\n");
  Write("b.bin", "same bytes\n");
  efi_test::ShellSession session = Run("comp a.bin b.bin\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "comp a.bin b.bin"), Lines{"[no differences encountered]"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

TEST_F(Comp, AFirstByteThatDiffersIsPositionOne) {
  auto one = Write("a.bin", "ABCDEFGH");
  auto two = Write("b.bin", "XBCDEFGH");
  std::vector<CmpByte> cmp = CmpList(one, two);
  ASSERT_EQ(cmp.size(), 1u);
  efi_test::ShellSession session = Run("comp a.bin b.bin\n");
  Lines shown = OutputOf(session, "comp a.bin b.bin");
  // One block takes five lines (heading, then a name and a dump for each file), and the closing
  // message makes six.
  ASSERT_EQ(shown.size(), 6u) << session.transcript;
  EXPECT_EQ(shown[0], "Difference # 1:");
  EXPECT_EQ(shown[1], "File1: a.bin");
  char first[8], second[8];
  std::snprintf(first, sizeof(first), "%02X", cmp[0].first);
  std::snprintf(second, sizeof(second), "%02X", cmp[0].second);
  // The dump goes on past the differing byte to fill a block of four, so bytes that are equal
  // appear as well.
  EXPECT_EQ(shown[2], "  " + Hex8(cmp[0].position) + ": " + first + " 42 43 44    *ABCD*");
  EXPECT_EQ(shown[3], "File2: b.bin");
  EXPECT_EQ(shown[4], "  " + Hex8(cmp[0].position) + ": " + second + " 42 43 44    *XBCD*");
  EXPECT_EQ(shown[5], "[difference(s) encountered] ");
}

TEST_F(Comp, EachDifferenceIsABlockAndTheLimitStopsThem) {
  // Only the first and the last byte differ. The equal bytes between them are more than a block
  // can hold, which keeps the two differences in separate blocks.
  auto one = Write("a.bin", "Axxxxxxxx\x01");
  auto two = Write("b.bin", "Cxxxxxxxx\x7f");
  std::vector<CmpByte> cmp = CmpList(one, two);
  ASSERT_EQ(cmp.size(), 2u);
  efi_test::ShellSession session = Run("comp a.bin b.bin\ncomp -n 1 a.bin b.bin\ncomp -n ALL a.bin b.bin\n");
  Lines all = OutputOf(session, "comp a.bin b.bin");
  // Two blocks of five lines and the closing message.
  ASSERT_EQ(all.size(), 11u) << session.transcript;
  EXPECT_EQ(all[2], "  " + Hex8(cmp[0].position) + ": 41 78 78 78    *Axxx*");
  EXPECT_EQ(all[5], "Difference # 2:");
  // Just one byte is left at this position, so <EOF> follows it. 01 and 7F are not printable and
  // show as a dot in the text column.
  EXPECT_EQ(all[7], "  " + Hex8(cmp[1].position) + ": 01 <EOF>    *.*");
  EXPECT_EQ(all[9], "  " + Hex8(cmp[1].position) + ": 7F <EOF>    *.*");
  Lines limited = OutputOf(session, "comp -n 1 a.bin b.bin");
  ASSERT_EQ(limited.size(), 6u) << session.transcript;
  EXPECT_EQ(limited[0], "Difference # 1:");
  // With two differences the default limit is not reached, so lifting it changes nothing.
  EXPECT_EQ(OutputOf(session, "comp -n ALL a.bin b.bin"), all);
}

TEST_F(Comp, APrefixEndsItsBlockWithEof) {
  auto one = Write("short.bin", "ABC");
  auto two = Write("long.bin", "ABCDEF");
  // That report goes to the error output, which CmpList discards. The position is therefore
  // written out below: the shorter file has three bytes, so the difference starts at 4.
  EXPECT_TRUE(CmpList(one, two).empty());  // cmp reports only the end of the shorter file
  efi_test::ShellSession session = Run("comp short.bin long.bin\n");
  EXPECT_EQ(OutputOf(session, "comp short.bin long.bin"),
            (Lines{"Difference # 1:", "File1: short.bin", "  00000004: <EOF>    **", "File2: long.bin",
                   "  00000004: 44 45 46 <EOF>    *DEF*", "[difference(s) encountered] "}));
}

TEST_F(Comp, TheBlockSizeFollowsDashS) {
  Write("a.bin", "0123456789");
  Write("b.bin", "01234567xy");
  efi_test::ShellSession session = Run("comp -s 2 a.bin b.bin\n");
  // Eight equal bytes put the difference at position 9, and both differing bytes fit in one block
  // of two.
  EXPECT_EQ(OutputOf(session, "comp -s 2 a.bin b.bin"),
            (Lines{"Difference # 1:", "File1: a.bin", "  00000009: 38 39    *89*", "File2: b.bin",
                   "  00000009: 78 79    *xy*", "[difference(s) encountered] "}));
}

// One refused command. The line is typed into the shell and also used to find its output, and
// status is what %lasterror% must hold afterwards.
struct ErrorCase {
  const char *line;
  Lines output;
  const char *status;
};

class CompErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CompErrors, PrintTheMessageAndStatus) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "a.bin", "abc");
  // The two files differ, so a command that ran in spite of its bad arguments would print a
  // difference block and fail the comparison.
  machine.WriteFile(0, "b.bin", "abd");
  std::string line = GetParam().line;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "fs0:\n" + line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), GetParam().output);
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

// Bad arguments end with 0x2 (invalid parameter) and missing files with 0xE (not found). When both
// files are missing, each gets its own message, so comp must not stop at the first.
INSTANTIATE_TEST_SUITE_P(
    Refused, CompErrors,
    testing::Values(ErrorCase{"comp a.bin", {"comp: Too few arguments."}, "0x2"},
                    ErrorCase{"comp a.bin b.bin c.bin", {"comp: Too many arguments."}, "0x2"},
                    ErrorCase{"comp a.bin nosuch.bin", {"comp: File not found - 'nosuch.bin'"}, "0xE"},
                    ErrorCase{"comp none1 none2", {"comp: File not found - 'none1'", "comp: File not found - 'none2'"},
                              "0xE"},
                    ErrorCase{"comp -n 0 a.bin b.bin", {"comp: Bad value - '0' for flag - '-n'"}, "0x2"},
                    ErrorCase{"comp -s x a.bin b.bin", {"comp: Bad value - 'x' for flag - '-s'"}, "0x2"},
                    ErrorCase{"comp a.bin b.bin -n", {"comp: Missing argument for flag - '-n'"}, "0x2"},
                    ErrorCase{"comp -z a.bin b.bin", {"comp: Unknown flag - '-z'"}, "0x2"}));

}  // namespace
