// dmem: a known buffer of the test (the hosted machine runs in this process) and the system
// table with its summary, checked against the table itself; -mmio and the refusals.
#include <gtest/gtest.h>

#include <cstdio>

#include "efi/configuration_tables.h"
#include "lspci_peer.h"

namespace {

using efi_test::OutputOf;
using pci_test::Lines;

// Digits is a minimum width: 0x1F with 8 gives 0000001F, with 1 it gives 1F, and a longer value is
// never cut.
std::string Hex(uint64_t Value, int Digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llX", Digits, static_cast<unsigned long long>(Value));
  return text;
}
uint64_t Address(const void *Pointer) { return reinterpret_cast<uintptr_t>(Pointer); }

TEST(Dmem, DumpsAKnownBuffer) {
  static uint8_t buffer[0x30];
  // The values step by 3 and wrap at 256: index 31 holds 0xFD and index 32 holds 0x00. As 48 steps
  // cover only 144 values, no byte occurs twice, and a shifted or repeated row cannot pass.
  for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<uint8_t>(0xA0 + i * 3);
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The address is read as hex without a prefix, but a size without 0x is decimal: 20 comes back
  // as 14 Bytes in the hex heading, while 0x30 comes back as 30.
  std::string hex = "dmem " + Hex(Address(buffer), 1) + " 0x30", decimal = "dmem " + Hex(Address(buffer), 1) + " 20";
  efi_test::ShellSession session = efi_test::RunShellSession(machine, hex + "\n" + decimal + "\necho %lasterror%\n");
  Lines out = OutputOf(session, hex);
  // One heading and three rows of 16 bytes.
  ASSERT_EQ(out.size(), 4u) << session.transcript;
  EXPECT_EQ(out[0], "Memory Address " + Hex(Address(buffer), 16) + " 30 Bytes");
  // The rows show only the low 32 bits of the address, hence the mask; the heading carries all 16
  // digits.
  EXPECT_EQ(pci_test::DumpedBytes(Lines(out.begin() + 1, out.end()), 2, Address(buffer) & 0xFFFFFFFF),
            std::vector<uint8_t>(buffer, buffer + sizeof buffer));
  Lines twenty = OutputOf(session, decimal);
  // 20 bytes fill one row and put 4 bytes in a second, after the heading.
  ASSERT_EQ(twenty.size(), 3u) << session.transcript;
  EXPECT_EQ(twenty[0], "Memory Address " + Hex(Address(buffer), 16) + " 14 Bytes");
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

TEST(Dmem, DumpsTheSystemTableWithItsSummary) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "dmem\nmem\n");
  const EFI_SYSTEM_TABLE *table = machine.machine().core().SystemTable();
  Lines out = OutputOf(session, "dmem");
  // One heading, 512 / 16 = 32 dump rows for the default size of 0x200 bytes, and 13 rows of
  // summary. The slices below rely on this split, so the count is asserted first.
  ASSERT_EQ(out.size(), 1u + 32 + 13) << session.transcript;
  EXPECT_EQ(out[0], "Memory Address " + Hex(Address(table), 16) + " 200 Bytes");
  EXPECT_EQ(pci_test::DumpedBytes(Lines(out.begin() + 1, out.begin() + 33), 2, Address(table) & 0xFFFFFFFF),
            std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(table), reinterpret_cast<const uint8_t *>(table) + 512));
  // Gives 0 for a table that is not installed, which the summary shows as 16 zeros. If a GUID
  // occurred twice, the last entry would win.
  auto tableOf = [&](const EFI_GUID &guid) {
    uint64_t found = 0;
    for (UINTN i = 0; i < table->NumberOfTableEntries; ++i)
      if (table->ConfigurationTable[i].VendorGuid == guid) found = Address(table->ConfigurationTable[i].VendorTable);
    return found;
  };
  // The SMBIOS 3 table takes precedence; the older one is expected only when the former is absent.
  uint64_t smbios = tableOf(gEfiSmbios3TableGuid) != 0 ? tableOf(gEfiSmbios3TableGuid) : tableOf(gEfiSmbiosTableGuid);
  Lines summary = {"",
                   "Valid EFI Header at Address " + Hex(Address(table), 16),
                   "---------------------------------------------",
                   "System: Table Structure size " + Hex(table->Hdr.HeaderSize, 8) + " revision " +
                       Hex(table->Hdr.Revision, 8),
                   "ConIn (" + Hex(Address(table->ConIn), 16) + ") ConOut (" + Hex(Address(table->ConOut), 16) +
                       ") StdErr (" + Hex(Address(table->StdErr), 16) + ")",
                   "Runtime Services " + Hex(Address(table->RuntimeServices), 16),
                   "Boot Services    " + Hex(Address(table->BootServices), 16),
                   "SAL System Table " + Hex(tableOf(gEfiSalSystemTableGuid), 16),
                   "ACPI Table       " + Hex(tableOf(gEfiAcpi10TableGuid), 16),
                   "ACPI 2.0 Table   " + Hex(tableOf(gEfiAcpi20TableGuid), 16),
                   "MPS Table        " + Hex(tableOf(gEfiMpsTableGuid), 16),
                   "SMBIOS Table     " + Hex(smbios, 16)};
  // Skips the heading and the 32 dump rows. The last row of the output is left out of the
  // comparison, so 12 of the 13 summary rows are checked.
  EXPECT_EQ(Lines(out.begin() + 33, out.end() - 1), summary);
  // "mem" is dmem's alias.
  EXPECT_EQ(OutputOf(session, "mem"), out);
}

// Covers two different failures with the same status 0xE: a root bridge that is present but cannot
// do the access, and a machine on which the protocol is not found at all.
TEST(Dmem, MmioGoesThroughTheRootBridge) {
  host::TestMachine withPci(pci_test::MachineWith("handmade.lspci"));
  ASSERT_TRUE(withPci.ok()) << withPci.error();
  efi_test::ShellSession session = efi_test::RunShellSession(withPci, "dmem 1000 10 -mmio\necho %lasterror%\n");
  // The hosted root bridge decodes no memory range.
  EXPECT_EQ(OutputOf(session, "dmem 1000 10 -mmio"),
            Lines{"dmem: Problem accessing the data using Protocol - PciRootBridgeIo"})
      << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
  host::TestMachine without(efi_test::QuickMachineOptions());
  ASSERT_TRUE(without.ok()) << without.error();
  session = efi_test::RunShellSession(without, "dmem 1000 10 -mmio\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "dmem 1000 10 -mmio"), Lines{"dmem: Protocol - PciRootBridgeIo not found."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
}

// The line is typed as it stands and also looked up in the transcript, so it must be a single
// command without key names in braces.
struct Refusal {
  const char *line;
  const char *message;
};

class DmemRefusals : public testing::TestWithParam<Refusal> {};

// Refused arguments end with 0x2, unlike the 0xE of a failed access above. Each parameter boots
// its own machine, so the status read can only come from its own line.
TEST_P(DmemRefusals, EndWithStatus2) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, std::string(GetParam().line) + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, GetParam().line), Lines{GetParam().message}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x2"});
}

// In the third line the address is valid and only the size is wrong, so the message has to name
// the second argument.
INSTANTIATE_TEST_SUITE_P(Arguments, DmemRefusals,
                         testing::Values(Refusal{"dmem 1 2 3", "dmem: Too many arguments."},
                                         Refusal{"dmem zz", "dmem: Invalid argument - 'zz'"},
                                         Refusal{"dmem 1000 1g", "dmem: Invalid argument - '1g'"},
                                         Refusal{"dmem -x", "dmem: Unknown flag - '-x'"}));

}  // namespace
