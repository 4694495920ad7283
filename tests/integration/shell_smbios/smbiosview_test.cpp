// smbiosview's flags, filters, statistics and entry points over the dump files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "smbios_session.h"

namespace {

using efi_test::OutputOf;
using smbios_test::Dump;
using smbios_test::Lines;
using smbios_test::RunWithDumps;
using smbios_test::ShownStructures;

std::vector<uint8_t> FileBytes(const std::filesystem::path &File) {
  std::ifstream in(File, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Matches whole lines, trailing blanks included, so a longer line that merely starts with the text
// does not count.
bool Contains(const Lines &Output, const std::string &Line) {
  return std::find(Output.begin(), Output.end(), Line) != Output.end();
}

TEST(Smbiosview, StatisticsListEveryStructureWithItsOffsetAndSize) {
  efi_test::ShellSession session = RunWithDumps({Dump("small-3.0.bin")}, "smbiosview -s\necho %lasterror%\n");
  Lines output = OutputOf(session, "smbiosview -s");
  // By hand: the BIOS structure is 24 formatted bytes and 27 of strings, the system one
  // 27 and 13, the end 4 and 2.
  Lines records(output.end() - 3, output.end());
  // The lengths are 24 + 27 = 51 = 0x33, 27 + 13 = 40 = 0x28 and 4 + 2 = 6. Each offset is the sum
  // of the lengths before it, so the last one is 0x33 + 0x28 = 0x5B.
  EXPECT_EQ(records, (Lines{"Index=0001   Type=000   Handle=0x0000   Offset=0x0000   Length=0x0033",
                            "Index=0002   Type=001   Handle=0x0100   Offset=0x0033   Length=0x0028",
                            "Index=0003   Type=127   Handle=0x0200   Offset=0x005B   Length=0x0006"}))
      << session.transcript;
  EXPECT_EQ(output[0], "");
  EXPECT_EQ(output[1], "============================================================");
  EXPECT_EQ(output[2], "SMBIOS 3.0 (64-bit) Entry Point Structure:");
  EXPECT_TRUE(Contains(output, "Version:              3.0"));
  // The last offset plus the last length, 0x5B + 0x06 = 0x61, is 97 bytes.
  EXPECT_TRUE(Contains(output, "Table Max Size:       97"));
  EXPECT_TRUE(Contains(output, "Entry Point revision: 0x1"));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

TEST(Smbiosview, TheQueryConditionsAndEachStructureAsDumpAndFields) {
  efi_test::ShellSession session = RunWithDumps({Dump("small-3.0.bin")}, "smbiosview\n");
  Lines output = OutputOf(session, "smbiosview");
  const Lines conditions = {"=========================================================",
                            "Query Structure, conditions are:", "QueryType   = Random ", "QueryHandle = Random",
                            "ShowType    = SHOW_DETAIL"};
  // The five lines must stand together and in this order, which separate Contains checks would not
  // prove.
  auto at = std::search(output.begin(), output.end(), conditions.begin(), conditions.end());
  EXPECT_NE(at, output.end()) << session.transcript;
  std::vector<smbios_test::Shown> shown = ShownStructures(output);
  // This has to stop the test on failure, because the checks below index shown[1] and shown[2].
  ASSERT_EQ(shown.size(), 3u) << session.transcript;
  EXPECT_EQ(shown[1].type, 1);
  EXPECT_EQ(shown[1].handle, 0x100);
  // The dump is the structure as the file holds it: after the entry point's 0x20 bytes.
  std::vector<uint8_t> file = FileBytes(Dump("small-3.0.bin"));
  // The system structure starts at 0x33 in the table, so it covers file bytes 0x53 up to, but not
  // including, 0x7B.
  EXPECT_EQ(smbios_test::DumpedBytes(shown[1].dump),
            std::vector<uint8_t>(file.begin() + 0x20 + 0x33, file.begin() + 0x20 + 0x33 + 0x28));
  // Only the start of the line is compared, since the address after it depends on where the table
  // lies in memory.
  EXPECT_TRUE(std::any_of(output.begin(), output.end(),
                          [](const std::string &l) { return l.rfind("Index=1,Length=0x28,Addr=0x", 0) == 0; }));
  EXPECT_EQ(shown[1].decoded[0], "Structure Type: System Information");
  EXPECT_EQ(shown[1].decoded[1], "Format part Len : 27");
  // The decoded part prints the handle in decimal, so 256 is the 0x100 read from the record's
  // heading.
  EXPECT_EQ(shown[1].decoded[2], "Structure Handle: 256");
  EXPECT_TRUE(Contains(shown[1].decoded, "Manufacturer: Small"));
  EXPECT_TRUE(Contains(shown[1].decoded, "Version: "));  // string number 0
  EXPECT_TRUE(Contains(shown[2].decoded, "This structure indicates the End-of-table!"));
  EXPECT_EQ(output.back(), "=========================================================");
}

// The type may be given in decimal or hexadecimal: 0x11 selects type 17. A type that no structure
// has still prints its conditions, followed by no records.
TEST(Smbiosview, ATypeListsOnlyItsStructures) {
  efi_test::ShellSession session =
      RunWithDumps({Dump("all-types.bin")}, "smbiosview -t 1\nsmbiosview -t 0x11\nsmbiosview -t 99\n");
  std::vector<smbios_test::Shown> ones = ShownStructures(OutputOf(session, "smbiosview -t 1"));
  ASSERT_EQ(ones.size(), 1u) << session.transcript;
  EXPECT_EQ(ones[0].type, 1);
  EXPECT_TRUE(Contains(OutputOf(session, "smbiosview -t 1"), "QueryType   = 1"));
  std::vector<smbios_test::Shown> devices = ShownStructures(OutputOf(session, "smbiosview -t 0x11"));
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].type, 17);
  Lines none = OutputOf(session, "smbiosview -t 99");
  EXPECT_TRUE(ShownStructures(none).empty());
  EXPECT_TRUE(Contains(none, "QueryType   = 99"));
}

TEST(Smbiosview, AHandleShowsThatStructureOnly) {
  efi_test::ShellSession session =
      RunWithDumps({Dump("all-types.bin")}, "smbiosview -h 0x11\nsmbiosview -h 0x777\necho %lasterror%\n");
  std::vector<smbios_test::Shown> shown = ShownStructures(OutputOf(session, "smbiosview -h 0x11"));
  ASSERT_EQ(shown.size(), 1u) << session.transcript;
  // The same text, 0x11, meant a type in the test above; after -h it is compared with the handle.
  EXPECT_EQ(shown[0].handle, 0x11);
  // A handle no structure has: the conditions and the closing line, nothing else.
  Lines missing = OutputOf(session, "smbiosview -h 0x777");
  // Taking the last three lines below needs at least three to exist.
  ASSERT_GE(missing.size(), 3u);
  EXPECT_EQ(Lines(missing.end() - 3, missing.end()),
            (Lines{"ShowType    = SHOW_DETAIL", "", "========================================================="}));
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

// The level outlives a single command, so all three runs must share one shell session. Every
// RunWithDumps call boots its own machine, which keeps the changed level out of the other tests.
TEST(Smbiosview, AllStaysTheLevelForLaterRuns) {
  efi_test::ShellSession session = RunWithDumps({Dump("small-3.0.bin")}, "smbiosview\nsmbiosview -a\nsmbiosview\n");
  // The last argument picks between runs typed with the same text: 1 is the plain run before -a, 2
  // the one after it.
  EXPECT_TRUE(Contains(OutputOf(session, "smbiosview", 1), "ShowType    = SHOW_DETAIL")) << session.transcript;
  EXPECT_TRUE(Contains(OutputOf(session, "smbiosview -a"), "ShowType    = SHOW_ALL"));
  EXPECT_TRUE(Contains(OutputOf(session, "smbiosview", 2), "ShowType    = SHOW_ALL"));
}

// The 3.0 dump is handed over first and the 2.8 one second, so the order checked here does not
// simply follow the order of the dumps.
TEST(Smbiosview, BothTablesAreShownTheTwoXOneFirst) {
  efi_test::ShellSession session =
      RunWithDumps({Dump("small-3.0.bin"), Dump("board-2.8.bin")}, "smbiosview -s\n");
  Lines output = OutputOf(session, "smbiosview -s");
  auto two = std::find(output.begin(), output.end(), "SMBIOS Entry Point Structure:");
  auto three = std::find(output.begin(), output.end(), "SMBIOS 3.0 (64-bit) Entry Point Structure:");
  ASSERT_NE(two, output.end()) << session.transcript;
  ASSERT_NE(three, output.end());
  // Both iterators point into the same output, so the smaller one is the line printed earlier.
  EXPECT_LT(two, three);
  // The 2.x entry point as the generator wrote it.
  EXPECT_TRUE(Contains(output, "Anchor String:        _SM_"));
  // 31 is 0x1F, the size of a 2.x entry point.
  EXPECT_TRUE(Contains(output, "Entry Point Len:      31"));
  EXPECT_TRUE(Contains(output, "Version:              2.8"));
  EXPECT_TRUE(Contains(output, "Number of Structures: 5"));
  // The revision packs major and minor into one byte, a digit each: 2.8 becomes 0x28.
  EXPECT_TRUE(Contains(output, "SMBIOS BCD Revision:  0x28"));
  EXPECT_TRUE(Contains(output, "Inter Anchor:         _DMI_"));
  // The fifth record is the end structure, in line with the count of 5 above. Its offset is left
  // open, so the test does not depend on the exact sizes of the board's other structures.
  EXPECT_TRUE(std::any_of(output.begin(), output.end(), [](const std::string &l) {
    return l.rfind("Index=0005   Type=127   Handle=0x0012   Offset=0x", 0) == 0;
  }));
  // Numbering starts again for the second table: its end structure is 3, as when the small dump is
  // published alone, and not 8.
  EXPECT_TRUE(Contains(output, "Index=0003   Type=127   Handle=0x0200   Offset=0x005B   Length=0x0006"));
}

TEST(Smbiosview, WithoutTablesItSaysSo) {
  efi_test::ShellSession session = RunWithDumps({}, "smbiosview\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "smbiosview"), Lines{"Cannot get SMBIOS Table"}) << session.transcript;
  // 0xE is the not-found status. The refused command lines below end with 0x2 instead, so a script
  // can tell a machine without tables from a mistyped command.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
}

// A command line and the one line of output it must produce.
struct Refusal {
  const char *line;
  const char *message;
};

class SmbiosviewRefuses : public testing::TestWithParam<Refusal> {};

// Comparing the whole output with a single line also proves that no entry point or structure is
// printed before the command line is refused. The machine does have a table, so the refusal cannot
// come from a lack of one.
TEST_P(SmbiosviewRefuses, WithTheMessageAndStatusTwo) {
  std::string line = GetParam().line;
  efi_test::ShellSession session = RunWithDumps({Dump("small-3.0.bin")}, line + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, line), Lines{GetParam().message}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x2"});
}

// The flags in the third and fourth cases are each accepted alone in the tests above; it is the
// combination that is refused. The last two cases end right after a flag that needs a value.
INSTANTIATE_TEST_SUITE_P(
    BadLines, SmbiosviewRefuses,
    testing::Values(Refusal{"smbiosview -x", "smbiosview: Unknown flag - '-x'"},
                    Refusal{"smbiosview extra", "smbiosview: Too many arguments."},
                    Refusal{"smbiosview -s -a", "smbiosview: Too many arguments."},
                    Refusal{"smbiosview -t 1 -h 2", "smbiosview: Too many arguments."},
                    Refusal{"smbiosview -t", "smbiosview: Missing argument for flag - '-t'"},
                    Refusal{"smbiosview -h", "smbiosview: Missing argument for flag - '-h'"}));

}  // namespace
