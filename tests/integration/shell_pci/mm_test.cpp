// mm on memory (a buffer of the test itself: the hosted machine runs in this process), on
// I/O ports and on PCI and PCI Express configuration space, with each width, non-interactive
// and interactive; and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "lspci_peer.h"

namespace {

using efi_test::OutputOf;
using pci_test::Lines;

// Gives the address as bare hexadecimal digits, the form mm takes as its argument. Because the
// hosted machine runs in this process, a pointer of the test is an address mm can reach directly.
std::string Hex(const void *Address) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Address)));
  return text;
}
// Gives the address as mm prints it back: 0x and sixteen digits with leading zeros. Plus counts
// bytes, so Padded(buffer, 2) is the address shown after one step of width 2.
std::string Padded(const void *Address, uint64_t Plus = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Address) + Plus));
  return text;
}

// Starts from the fixture's PCI functions and turns cpu_io on for the -io commands. Function
// 01:00.0 of this fixture supplies the configuration bytes the tests below expect.
host::TestMachineOptions WithPciAndCpuIo() {
  host::TestMachineOptions options = pci_test::MachineWith("handmade.lspci");
  options.cpu_io = true;
  return options;
}

// A width in bytes as typed after -w, with the value mm must print. Values are little-endian:
// width 2 takes 86 80 and shows 0x8086, width 4 takes 86 80 33 15 and shows 0x15338086.
struct WidthCase {
  const char *width;
  const char *value;  // of the bytes 86 80 33 15 06 04 10 00 (vendor, device, command, status of 01:00.0)
};

// Runs once per access width.
class MmWidths : public testing::TestWithParam<WidthCase> {};

// The buffer holds the same eight bytes as the start of function 01:00.0, so one expected value
// serves memory, MMIO, PCI and PCIE. The PCI address 0001000000 reads as segment 00, bus 01,
// device 00, function 00, register 00. The PCIE address 0010000000 names the same function, but
// its register field has three digits.
TEST_P(MmWidths, ReadMemoryAndConfigurationSpaceAlike) {
  // The alignment is needed for width 8, since mm refuses an address that is not a multiple of the
  // width.
  alignas(8) static uint8_t buffer[8] = {0x86, 0x80, 0x33, 0x15, 0x06, 0x04, 0x10, 0x00};
  host::TestMachine machine(WithPciAndCpuIo());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // With -n mm shows the value once and does not prompt, so the next line of input is taken as a
  // new command.
  std::string w = std::string(" -w ") + GetParam().width + " -n";
  std::string memory = "mm " + Hex(buffer) + w, mmio = "mm " + Hex(buffer) + " -mmio" + w;
  std::string pci = "mm 0001000000 -pci" + w, pcie = "mm 0010000000 -pcie" + w;
  efi_test::ShellSession session = efi_test::RunShellSession(machine, memory + "\n" + mmio + "\n" + pci + "\n" + pcie + "\n");
  EXPECT_EQ(OutputOf(session, memory), Lines{"MEM  " + Padded(buffer) + " : " + GetParam().value}) << session.transcript;
  EXPECT_EQ(OutputOf(session, mmio), Lines{"MMIO  " + Padded(buffer) + " : " + GetParam().value});
  EXPECT_EQ(OutputOf(session, pci), Lines{std::string("PCI  0x0000000001000000 : ") + GetParam().value});
  EXPECT_EQ(OutputOf(session, pcie), Lines{std::string("PCIE  0x0000000010000000 : ") + GetParam().value});
}

INSTANTIATE_TEST_SUITE_P(Widths, MmWidths,
                         testing::Values(WidthCase{"1", "0x86"}, WidthCase{"2", "0x8086"}, WidthCase{"4", "0x15338086"},
                                         WidthCase{"8", "0x0010040615338086"}));

// Writes first and then checks through the buffer itself or through a later read. A value given on
// the command line is written without a prompt, so these write commands need no -n.
TEST(Mm, WritesMemoryPortsAndTheConfigurationShadow) {
  alignas(8) static uint8_t buffer[8] = {};
  host::TestMachine machine(WithPciAndCpuIo());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The write of AB has no -w and so uses the default width of one byte. The port read of width 2
  // at 80 also covers port 81, which was not written.
  std::string keys = "mm " + Hex(buffer + 4) + " 12345678 -w 4\n" + "mm " + Hex(buffer) + " AB -mmio\n" +
                     "mm 80 5A -io\nmm 80 -io -w 2 -n\nmm 82 -io -n\n" +
                     "mm 0001000004 0002 -pci -w 2\nmm 0001000004 -pci -w 2 -n\n" +
                     // register 0x104 is in the extended space: the AER uncorrectable status
                     "mm 0010000104 -pcie -w 4 -n\nmm 0010000104 A5A5A5A5 -pcie -w 4\nmm 0010000104 -pcie -w 4 -n\n";
  efi_test::ShellSession session = efi_test::RunShellSession(machine, keys);
  // 12345678 lands low byte first at offset 4. AB changes offset 0 alone; a wider default width
  // would not show here, because the neighbours are zero either way.
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{0xAB, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
  // The low byte is the 5A written to port 80, and the high byte is port 81, which reads FF like
  // the untouched port 82 below.
  EXPECT_EQ(OutputOf(session, "mm 80 -io -w 2 -n"), Lines{"IO  0x0000000000000080 : 0xFF5A"}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "mm 82 -io -n"), Lines{"IO  0x0000000000000082 : 0xFF"});
  // The register held 0x0406 in the saved image, so 0x0002 can come only from the write.
  EXPECT_EQ(OutputOf(session, "mm 0001000004 -pci -w 2 -n"), Lines{"PCI  0x0000000001000004 : 0x0002"});
  // The last argument picks which run of a repeated command is meant: 1 is the read before the
  // write and 2 the read after it. The pattern comes back whole, so the write is stored as it is,
  // without the write-one-to-clear effect of a real AER status register.
  EXPECT_EQ(OutputOf(session, "mm 0010000104 -pcie -w 4 -n", 1), Lines{"PCIE  0x0000000010000104 : 0x01010101"});
  EXPECT_EQ(OutputOf(session, "mm 0010000104 -pcie -w 4 -n", 2), Lines{"PCIE  0x0000000010000104 : 0xA5A5A5A5"});
}

// A read the root bridge refuses (device 0x20 does not exist) shows 0, not what an earlier
// read left.
TEST(Mm, ARefusedReadShowsZero) {
  host::TestMachine machine(WithPciAndCpuIo());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // The first read succeeds and yields 0x15338086, so a value left over from it would be visible
  // in the second. Device numbers end at 1F, which makes 20 the first one out of range.
  efi_test::ShellSession session =
      efi_test::RunShellSession(machine, "mm 0001000000 -pci -w 4 -n\nmm 0001200000 -pci -w 4 -n\n");
  EXPECT_EQ(OutputOf(session, "mm 0001200000 -pci -w 4 -n"), Lines{"PCI  0x0000000001200000 : 0x00000000"})
      << session.transcript;
}

// With nothing to carry out port access, the write of 5A is lost and the read shows 00, where a
// machine with cpu_io shows FF for an unwritten port. Neither is reported as an error: the status
// echoed is that of the read, and it is 0.
TEST(Mm, PortsReadZeroWithoutRootBridgeOrCpuIo) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "mm 80 5A -io\nmm 80 -io -n\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "mm 80 -io -n"), Lines{"IO  0x0000000000000080 : 0x00"}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

// Inside a script mm neither prompts nor prints the address, even without -n. The whole transcript
// is searched, and the line breaks around 0xFF prove that the value stands alone on its line.
TEST(Mm, InAScriptShowsOnlyTheValue) {
  host::TestMachine machine(WithPciAndCpuIo());
  ASSERT_TRUE(machine.ok()) << machine.error();
  machine.WriteFile(0, "port.nsh", "mm 80 -io\n");
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "fs0:\\port.nsh\n", {"-nostartup", "-noversion"});
  EXPECT_NE(session.transcript.find("\n0xFF\r\n"), std::string::npos) << session.transcript;
  EXPECT_EQ(session.transcript.find("IO  0x"), std::string::npos) << session.transcript;
}

// Follows one interactive run over three addresses two bytes apart. Leaving with q counts as
// success, even after refused input.
TEST(Mm, InteractiveStepsOnRepeatsAfterBadInputAndLeaves) {
  alignas(8) static uint8_t buffer[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  host::TestMachine machine(WithPciAndCpuIo());
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string line = "mm " + Hex(buffer) + " -w 2";
  // Enter steps on; "12345" is wider than 2 bytes and asked again; "BEEF" is written; "q" leaves.
  efi_test::ShellSession session = efi_test::RunShellSession(machine, line + "\n\n12345\nzz\nBEEF\nq\necho %lasterror%\n");
  // Only offsets 2 and 3 change, to EF BE. Enter kept 0x2211, the two refused inputs wrote
  // nothing, and q left before 0x6655 was touched.
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8),
            (std::vector<uint8_t>{0x11, 0x22, 0xEF, 0xBE, 0x55, 0x66, 0x77, 0x88}))
      << session.transcript;
  std::string out;
  // The lines are joined into one string so that positions can be compared across them.
  for (const std::string &l : OutputOf(session, line)) out += l + "\n";
  std::string first = "MEM  " + Padded(buffer) + " : 0x2211 > ";
  std::string second = "MEM  " + Padded(buffer, 2) + " : 0x4433 > ";
  std::string third = "MEM  " + Padded(buffer, 4) + " : 0x6655 > ";
  size_t a = out.find(first), b = out.find(second), c = out.find(third);
  ASSERT_NE(a, std::string::npos) << out;
  ASSERT_NE(b, std::string::npos) << out;
  ASSERT_NE(c, std::string::npos) << out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // The search starts at the second prompt, because both refused inputs were typed there. Starting
  // again at bad + 1 makes the second match a different message.
  size_t bad = out.find("mm: Input had incorrect format", b);
  EXPECT_NE(bad, std::string::npos) << out;
  EXPECT_NE(out.find("mm: Input had incorrect format", bad + 1), std::string::npos) << out;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

// The line serves both as the command typed and as the key its output is found by. The status is
// the text %lasterror% expands to.
struct Refusal {
  const char *line;
  const char *message;
  const char *status;
};

// Runs once per refused command line, on a fresh machine.
class MmRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(MmRefusals, AreReportedWithTheirStatus) {
  host::TestMachine machine(WithPciAndCpuIo());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, std::string(GetParam().line) + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, GetParam().line), Lines{GetParam().message}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

// The port cases pin down which check wins. FFFF with width 2 is misaligned and also runs past
// FFFF, and the range message is shown. FFFD with width 2 ends at FFFE, inside the range, so
// alignment is reported. 1FF is refused because it does not fit the default width of one byte.
// 0700000000 is well formed but names segment 07, which this machine does not have.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MmRefusals,
    testing::Values(Refusal{"mm", "mm: Too few arguments.", "0x2"},
                    Refusal{"mm 1 2 3", "mm: Too many arguments.", "0x2"},
                    Refusal{"mm 1 -mem -io", "mm: Too many arguments.", "0x2"},
                    Refusal{"mm 1 -w", "mm: Missing argument for flag - '-w'", "0x2"},
                    Refusal{"mm 1 -w 3", "mm: Bad value - '3' for flag - '-w'", "0x2"},
                    Refusal{"mm -q", "mm: Unknown flag - '-q'", "0x2"},
                    Refusal{"mm zz", "mm: Invalid argument - 'zz'", "0x2"},
                    Refusal{"mm 1000 1FF -io", "mm: Invalid argument - '1FF'", "0x2"},
                    Refusal{"mm 2 -w 4", "mm: Address parameter 0000000000000002 is not aligned.", "0x2"},
                    Refusal{"mm FFFF -io -w 2", "mm: IO address out of range 0 - 0xFFFF", "0x2"},
                    Refusal{"mm FFFE -io -w 4", "mm: IO address out of range 0 - 0xFFFF", "0x2"},
                    Refusal{"mm FFFD -io -w 2", "mm: Address parameter 000000000000FFFD is not aligned.", "0x2"},
                    Refusal{"mm 10000 -io", "mm: IO address out of range 0 - 0xFFFF", "0x2"},
                    Refusal{"mm 0700000000 -pci", "mm: Address parameter 0000000700000000 is not a valid PCI/PCIE address.",
                            "0x2"}));

// A missing protocol gives status 0xE (not found), unlike the 0x2 (invalid parameter) of the
// argument errors above.
TEST(Mm, PciWithoutRootBridgeSaysSo) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "mm 0 -pci -n\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "mm 0 -pci -n"), Lines{"mm: Protocol - PciRootBridgeIo not found."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
}

}  // namespace
