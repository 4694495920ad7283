// pci BUS DEV [FUNC] [-s SEG]: the configuration space of one function, byte for byte as
// lspci -xxxx shows it from the same saved images; and the refusals of bad addresses.
#include <gtest/gtest.h>

#include <cstdio>

#include "lspci_peer.h"

namespace {

using efi_test::OutputOf;
using pci_test::Lines;

// Looks for a line such as "Capabilities: [a0] Express ...", so the function must come from a
// verbose lspci listing. The result decides whether the dump must go on past 0xFF.
bool IsExpress(const pci_test::LspciFunction &Function) {
  for (const std::string &line : Function.details)
    if (line.find("Capabilities: [") != std::string::npos && line.find("] Express") != std::string::npos) return true;
  return false;
}

// The parameter is a fixture name, given to lspci and to the machine alike, so both sides read the
// same image.
class PciDump : public testing::TestWithParam<const char *> {};

// The expected output has a fixed layout: a title, 4 lines for 0x00 to 0x3F, a blank line and 12
// lines for 0x40 to 0xFF, which makes 18. A PCI Express function adds 3 heading lines and 240
// lines of 16 bytes for 0x100 to 0xFFF.
TEST_P(PciDump, ShowsTheBytesLspciShows) {
  // -vvv supplies the capability lines IsExpress needs, and -xxxx the bytes to compare with.
  std::vector<pci_test::LspciFunction> functions = pci_test::Lspci(GetParam(), "-vvv -xxxx");
  ASSERT_FALSE(functions.empty());
  host::TestMachine machine(pci_test::MachineWith(GetParam()));
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string keys;
  for (const pci_test::LspciFunction &f : functions) keys += "pci " + pci_test::PciArguments(f) + "\n";
  efi_test::ShellSession session = efi_test::RunShellSession(machine, keys);
  for (const pci_test::LspciFunction &f : functions) {
    SCOPED_TRACE(f.title);
    Lines out = OutputOf(session, "pci " + pci_test::PciArguments(f));
    // Must stop the test on failure, because the fixed line positions below would otherwise reach
    // past the end of the output.
    ASSERT_GE(out.size(), 18u) << session.transcript;
    char title[128];
    // The bracketed form joins segment, bus, device and function, two digits each, and ends in
    // register 00: segment 0, bus 1 gives 0001000000.
    std::snprintf(title, sizeof title, "  PCI Segment %02X Bus %02X Device %02X Func %02X [EFI %02X%02X%02X%02X00]",
                  f.segment, f.bus, f.device, f.function, f.segment, f.bus, f.device, f.function);
    EXPECT_EQ(out[0], title);
    ASSERT_GE(f.bytes.size(), 256u);
    // Four lines of 16 bytes are the 64-byte standard header. DumpedBytes also checks that the
    // printed offsets run on from 0.
    EXPECT_EQ(pci_test::DumpedBytes(Lines(out.begin() + 1, out.begin() + 5), 2, 0),
              std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + 0x40));
    EXPECT_EQ(out[5], "");
    EXPECT_EQ(pci_test::DumpedBytes(Lines(out.begin() + 6, out.begin() + 18), 2, 0x40),
              std::vector<uint8_t>(f.bytes.begin() + 0x40, f.bytes.begin() + 0x100));
    // Without the PCI Express capability the output must end here, with no heading for an extended
    // space.
    if (!IsExpress(f)) {
      EXPECT_EQ(out.size(), 18u);
      continue;
    }
    ASSERT_EQ(out.size(), 18u + 3 + 240) << session.transcript;
    EXPECT_EQ(out[18], "");
    EXPECT_EQ(out[19], "Start dumping PCIex extended configuration space (0x100 - 0xFFF).");
    EXPECT_EQ(out[20], "");
    // lspci must have supplied the full 4 KiB, or the comparison below would start from too short
    // an image.
    ASSERT_EQ(f.bytes.size(), 4096u);
    EXPECT_EQ(pci_test::DumpedBytes(Lines(out.begin() + 21, out.end()), 2, 0x100),
              std::vector<uint8_t>(f.bytes.begin() + 0x100, f.bytes.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(SavedImages, PciDump, testing::Values("this_machine.lspci", "handmade.lspci"));

// The command line is also the key its output is looked up by; the status is what %lasterror%
// shows.
struct Refusal {
  const char *line;
  const char *message;
  const char *status;
};

class PciRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(PciRefusals, AreReportedWithTheirStatus) {
  host::TestMachine machine(pci_test::MachineWith("handmade.lspci"));
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, std::string(GetParam().line) + "\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, GetParam().line), Lines{GetParam().message}) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{GetParam().status});
}

// 100, 20 and 8 are the first values past the largest bus (FF), device (1F) and function (7).
// Segment 7 is a valid number without a root bridge, so it ends with 0xE (not found) and not with
// the 0x2 of a malformed command.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PciRefusals,
    testing::Values(Refusal{"pci 0", "pci: Too few arguments.", "0x2"},
                    Refusal{"pci 0 1 0 3", "pci: Too many arguments.", "0x2"},
                    Refusal{"pci 0 1 -s", "pci: Missing argument for flag - '-s'", "0x2"},
                    Refusal{"pci 0 1 -i -ec", "pci: Missing argument for flag - '-ec'", "0x2"},
                    Refusal{"pci -x", "pci: Unknown flag - '-x'", "0x2"},
                    Refusal{"pci 0 1g", "pci: Invalid parameter - '1g'. Must be hexadecimal.", "0x2"},
                    Refusal{"pci 0 1 0 -s zz", "pci: Invalid parameter - 'zz'. Must be hexadecimal.", "0x2"},
                    Refusal{"pci 100 0", "pci: Invalid argument - '100'", "0x2"},
                    Refusal{"pci 0 20", "pci: Invalid argument - '20'", "0x2"},
                    Refusal{"pci 0 0 8", "pci: Invalid argument - '8'", "0x2"},
                    Refusal{"pci 0 0 -s 7", "pci: Cannot find protocol interface for segment 7, bus 0.", "0xE"}));

// Bus 0, device 0 exists in segment 1 as well, so the title shows whether -s really chose the
// other root bridge.
TEST(PciDumpEdges, FunctionDefaultsToZeroAndSegmentSelectsTheBridge) {
  host::TestMachine machine(pci_test::MachineWith("handmade.lspci"));
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "pci 1 0\npci 0 0 -s 1\n");
  Lines one = OutputOf(session, "pci 1 0");
  ASSERT_FALSE(one.empty()) << session.transcript;
  EXPECT_EQ(one[0], "  PCI Segment 00 Bus 01 Device 00 Func 00 [EFI 0001000000]");
  Lines other = OutputOf(session, "pci 0 0 -s 1");
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(other[0], "  PCI Segment 01 Bus 00 Device 00 Func 00 [EFI 0100000000]");
}

}  // namespace
