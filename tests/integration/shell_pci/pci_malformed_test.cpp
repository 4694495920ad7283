// Capability chains a device can get wrong (fixtures/malformed.lspci): each function is
// decoded without hanging, without reading outside its 4 KiB space, and the command ends
// with status 0.
#include <gtest/gtest.h>

#include <cstdio>

#include "lspci_peer.h"

namespace {

using efi_test::OutputOf;
using pci_test::Lines;

struct ChainCase {
  const char *name;
  const char *device;
  bool express;                   // whether the PCI Express capability is found
  std::vector<std::string> seen;  // the extended capabilities decoded, in order
};

class MalformedChains : public testing::TestWithParam<ChainCase> {};

TEST_P(MalformedChains, AreDecodedWithinTheSpace) {
  host::TestMachine machine(pci_test::MachineWith("malformed.lspci"));
  ASSERT_TRUE(machine.ok()) << machine.error();
  std::string line = std::string("pci 0 ") + GetParam().device + " -i";
  efi_test::ShellSession session = efi_test::RunShellSession(machine, line + "\necho %lasterror%\n");
  Lines out = OutputOf(session, line);
  ASSERT_FALSE(out.empty()) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"}) << session.transcript;
  bool express = false;
  std::vector<std::string> seen;
  for (const std::string &l : out) {
    if (l == "Pci Express device capability structure:") express = true;
    if (l.size() > 2 && l[0] == ' ' && l[1] == ' ' && l[2] != ' ' && l.find(':') == std::string::npos &&
        l.find("(") == std::string::npos && l.find("PCI Segment") == std::string::npos)
      seen.push_back(l.substr(2));
    unsigned offset = 0;
    // Every dump line's offset lies inside the configuration space.
    if (std::sscanf(l.c_str(), " %x: ", &offset) == 1 && l.find(": ") == l.find_first_not_of(' ') + 8)
      EXPECT_LE(offset, 0xFFCu) << l;
  }
  EXPECT_EQ(express, GetParam().express) << session.transcript;
  EXPECT_EQ(seen, GetParam().seen) << session.transcript;
}

INSTANTIATE_TEST_SUITE_P(
    Chains, MalformedChains,
    testing::Values(ChainCase{"ClassicLoopOfTwo", "0", false, {}},
                    ChainCase{"ClassicPointerIntoTheHeader", "1", false, {}},
                    ChainCase{"ClassicSelfPointer", "8", false, {}},
                    ChainCase{"ExtendedLoopOfTwo", "2", true, {"Serial Number", "Latency Tolerance Reporting"}},
                    ChainCase{"ExtendedPointerBelow100", "3", true, {"Serial Number"}},
                    ChainCase{"ExtendedLengthsPastFFF", "4", true, {"VendorSpecific", "TPH"}},
                    ChainCase{"ExtendedSelfPointer", "5", true, {"Serial Number"}},
                    ChainCase{"ExpressCapabilityPastFF", "6", true, {"Serial Number"}},
                    ChainCase{"ExtendedUnalignedPointer", "7", true, {"Serial Number"}}),
    [](const testing::TestParamInfo<ChainCase> &info) { return std::string(info.param.name); });

// A vendor-specific length of 0xFFF at 0x100 is dumped only up to 0xFFF, and the TPH
// capability in the last slot reads nothing past it.
TEST(MalformedChainEdges, DumpsStopAtTheEndOfTheSpace) {
  host::TestMachine machine(pci_test::MachineWith("malformed.lspci"));
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "pci 0 4 -i\n");
  Lines out = OutputOf(session, "pci 0 4 -i");
  auto tph = std::find(out.begin(), out.end(), "  TPH");
  ASSERT_NE(tph, out.end()) << session.transcript;
  auto last = std::find_if(tph, out.end(), [](const std::string &l) { return l.rfind("    00000FFC: ", 0) == 0; });
  ASSERT_NE(last, out.end()) << session.transcript;
  EXPECT_EQ(last->substr(14, 12), "17 00 E1 FF ") << *last;
  EXPECT_EQ(last + 1, out.end());
  auto vendorEnd = std::find_if(out.begin(), tph, [](const std::string &l) { return l.rfind("    00000FF0: ", 0) == 0; });
  EXPECT_NE(vendorEnd, tph) << session.transcript;
}

}  // namespace
