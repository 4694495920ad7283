// memmap: the descriptors and the per-type totals, checked against the hosted platform's
// own page counters as they stood when the command read the map.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "efi_test/shell_session.h"

namespace {

using efi_test::Lines;
using efi_test::OutputOf;

// Compares what memmap prints with the platform's page counts by memory type. The fixture
// allocates three pages of a type that has no name in the summary, which makes the command print a
// line for it by number. Each test runs the command first and only then takes the counters,
// because they describe the most recent reading of the map. The expected lines are rebuilt from
// those counters, in plain and in standard format.
constexpr uint32_t kOemType = 0x70000000;

// The summary's line names and their types.
const std::vector<std::pair<std::string, uint32_t>> kSummaryTypes = {
    {"Reserved  ", 0}, {"LoaderCode", 1}, {"LoaderData", 2}, {"BS_Code   ", 3}, {"BS_Data   ", 4},
    {"RT_Code   ", 5}, {"RT_Data   ", 6}, {"ACPI_Recl ", 9}, {"ACPI_NVS  ", 10}, {"MMIO      ", 11},
    {"MMIO_Port ", 12}, {"PalCode   ", 13}, {"Available ", 7}, {"Persistent", 14}};
// The types Total Memory leaves out.
bool InTotal(uint32_t Type) { return Type != 0 && Type != 8 && Type != 11 && Type != 12; }

// A comma goes in wherever the digits still to come are a multiple of three, except at the start:
// 1234567 gets one before the 2 and one before the 5, giving 1,234,567.
std::string Grouped(uint64_t Value) {
  std::string digits = std::to_string(Value), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// Right-aligns the count in 14 columns; the size test keeps the unsigned subtraction from wrapping
// for longer numbers. Three pages give 13 spaces, then "3 Pages (12,288 Bytes)".
std::string SummaryLine(const std::string &Label, uint64_t Pages) {
  std::string pages = Grouped(Pages);
  return "  " + Label + ": " + std::string(pages.size() < 14 ? 14 - pages.size() : 0, ' ') + pages + " Pages (" +
         Grouped(Pages * 4096) + " Bytes)";
}

class Memmap : public testing::Test {
 protected:
  Memmap() : machine_(efi_test::QuickMachineOptions()) {}
  void SetUp() override {
    ASSERT_TRUE(machine_.ok()) << machine_.error();
    EFI_BOOT_SERVICES *bs = machine_.machine().core().BootServices();
    EFI_PHYSICAL_ADDRESS oem = 0;
    // The cast is needed because the value is not one of the enumerators of EFI_MEMORY_TYPE.
    ASSERT_EQ(bs->AllocatePages(AllocateAnyPages, static_cast<EFI_MEMORY_TYPE>(kOemType), 3, &oem), EFI_SUCCESS);
  }
  std::map<uint32_t, uint64_t> Counted() { return machine_.machine().core().PageCountsAtLastMap(); }
  host::TestMachine machine_;
};

TEST_F(Memmap, TotalsAgreeWithThePlatformsCounters) {
  efi_test::ShellSession session = efi_test::RunShellSession(machine_, "memmap\n");
  Lines output = OutputOf(session, "memmap");
  std::map<uint32_t, uint64_t> counted = Counted();
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output[0], "Type       Start            End              # Pages          Attributes");
  // The descriptor lines, summed per type by their names.
  std::map<std::string, uint64_t> listed;
  size_t at = 1;
  for (; at < output.size() && !output[at].empty() && output[at] != " "; ++at) {
    std::istringstream line(output[at]);
    std::string type, range, pages, attributes;
    line >> type >> range >> pages >> attributes;
    // The range is 16 hex digits, a dash and 16 more, 33 characters, so the end address starts at
    // index 17.
    ASSERT_EQ(range.size(), 33u) << output[at];
    uint64_t start = std::stoull(range.substr(0, 16), nullptr, 16), end = std::stoull(range.substr(17), nullptr, 16);
    // The end address is inclusive, hence the + 1, and the page count is printed in hex.
    EXPECT_EQ(end - start + 1, std::stoull(pages, nullptr, 16) * 4096) << output[at];
    listed[type] += std::stoull(pages, nullptr, 16);
  }
  EXPECT_EQ(listed["70000000"], 3u);
  // After the descriptors come one blank line, the fourteen named types, then the unnamed type,
  // the dashes and the total. This has to hold before the indexing below.
  ASSERT_EQ(output.size(), at + 1 + kSummaryTypes.size() + 3) << session.transcript;
  ++at;
  uint64_t total = 0;
  for (const auto &[type, pages] : counted)
    if (InTotal(type)) total += pages;
  for (const auto &[label, type] : kSummaryTypes) {
    // A type without pages still has its summary line, with a count of 0.
    uint64_t pages = counted.count(type) ? counted.at(type) : 0;
    EXPECT_EQ(output[at++], SummaryLine(label, pages));
  }
  EXPECT_EQ(counted[4], listed["BS_Data"]);
  EXPECT_EQ(counted[7], listed["Available"]);
  // The type without a name comes after the fourteen.
  EXPECT_EQ(output[at++], SummaryLine("70000000  ", 3));
  EXPECT_EQ(output[at++], "              -------------- ");
  // Megabytes are rounded down: 1000 pages are 4,096,000 bytes and print as 3 MB.
  std::string mb = Grouped(total * 4096 / 1048576);
  EXPECT_EQ(output[at], "Total Memory: " + std::string(14 - mb.size(), ' ') + mb + " MB (" + Grouped(total * 4096) +
                            " Bytes)");
}

TEST_F(Memmap, StandardFormatOutput) {
  efi_test::ShellSession session = efi_test::RunShellSession(machine_, "memmap -sfo\n");
  Lines output = OutputOf(session, "memmap -sfo");
  std::map<uint32_t, uint64_t> counted = Counted();
  ASSERT_GE(output.size(), 3u);
  EXPECT_EQ(output[0], "ShellCommand,\"memmap\"");
  for (size_t i = 1; i + 1 < output.size(); ++i) EXPECT_EQ(output[i].rfind("MemoryMap,\"", 0), 0u) << output[i];
  uint64_t total = 0;
  for (const auto &[type, pages] : counted)
    if (InTotal(type)) total += pages;
  std::string expected = "MemoryMapSummary,\"" + std::to_string(total * 4096) + "\"";
  // The fields follow this order and not the numeric one. Type 8 has a field though the total
  // leaves it out; the three OEM pages are in the total but have no field.
  for (uint32_t type : {0u, 3u, 4u, 5u, 6u, 1u, 2u, 7u, 11u, 12u, 8u, 9u, 10u, 13u, 14u})
    expected += ",\"" + std::to_string((counted.count(type) ? counted.at(type) : 0) * 4096) + "\"";
  EXPECT_EQ(output.back(), expected);
}

TEST(MemmapErrors, AnArgumentIsRefused) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session =
      efi_test::RunShellSession(machine, "memmap x\necho %lasterror%\nmemmap -x\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "memmap x"), Lines{"memmap: Too many arguments."});
  EXPECT_EQ(OutputOf(session, "memmap -x"), Lines{"memmap: Unknown flag - '-x'"});
  // The same echo line is typed twice, so the last argument picks which occurrence to read,
  // counting from 1.
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 1), Lines{"0x2"});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%", 2), Lines{"0x2"});
}

}  // namespace
