// pci without an address: every function of every root bridge, checked against lspci -F -n
// on the same saved images.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "lspci_peer.h"

namespace {

using efi_test::OutputOf;
using pci_test::Lines;

// Base class and subclass names of the classes the fixtures hold, from the class-name list.
const std::map<unsigned, std::string> kClassNames = {
    {0x0600, "Bridge Device - Host/PCI bridge"},
    {0x0604, "Bridge Device - PCI/PCI bridge"},
    {0x0607, "Bridge Device - CardBus bridge"},
    {0x0200, "Network Controller - Ethernet controller"},
    {0x0C03, "Serial Bus Controllers - USB"},
    {0x0180, "Mass Storage Controller - Other mass storage controller"},
    {0xFFFF, "Device does not fit in any defined classes - UNDEFINED"},
};

// One function as either side reports it, so that the two listings can be compared as vectors.
struct Listed {
  unsigned segment, bus, device, function, vendor, id;
  std::string names;
  // Orders by address alone, which is enough to line up both lists after sorting.
  bool operator<(const Listed &o) const {
    return std::tie(segment, bus, device, function) < std::tie(o.segment, o.bus, o.device, o.function);
  }
  // Unlike the ordering, equality also covers the IDs and class names, so a wrong name at the
  // right address fails the comparison.
  bool operator==(const Listed &o) const {
    return std::tie(segment, bus, device, function, vendor, id, names) ==
           std::tie(o.segment, o.bus, o.device, o.function, o.vendor, o.id, o.names);
  }
};

// Lets Google Test print readable entries when the two lists differ.
std::ostream &operator<<(std::ostream &out, const Listed &l) {
  return out << l.segment << ":" << l.bus << ":" << l.device << "." << l.function << " " << std::hex << l.vendor << ":"
             << l.id << " " << l.names;
}

class PciListing : public testing::TestWithParam<const char *> {};

// Builds one list from lspci and one by parsing the output of pci, then sorts and compares them. A
// function that is missing, extra or listed twice makes the lists differ.
TEST_P(PciListing, ShowsWhatLspciShows) {
  std::vector<Listed> expected;
  for (const pci_test::LspciFunction &f : pci_test::Lspci(GetParam(), "-n")) {
    unsigned classCode = 0, vendor = 0, id = 0;
    // With -n the title starts with numbers, for example "0200: 8086:1533", which gives class
    // 0x0200, vendor 0x8086 and device 0x1533. Text after these is ignored.
    ASSERT_EQ(std::sscanf(f.title.c_str(), "%x: %x:%x", &classCode, &vendor, &id), 3) << f.title;
    // A fixture with a class new to these tests needs an entry in kClassNames; this check reports
    // its title before the lookup below could throw.
    ASSERT_TRUE(kClassNames.count(classCode)) << f.title;
    expected.push_back({f.segment, f.bus, f.device, f.function, vendor, id, kClassNames.at(classCode)});
  }
  // Keeps the test from passing on two empty lists.
  ASSERT_FALSE(expected.empty());
  host::TestMachine machine(pci_test::MachineWith(GetParam()));
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "pci\necho %lasterror%\n");
  Lines out = OutputOf(session, "pci");
  ASSERT_GE(out.size(), 2u) << session.transcript;
  EXPECT_EQ(out[0], "   Seg  Bus  Dev  Func");
  EXPECT_EQ(out[1], "   ---  ---  ---  ----");
  std::vector<Listed> shown;
  // After the two heading lines a function takes two lines: address and class names, then IDs. The
  // bound keeps out[i + 1] inside the output.
  for (size_t i = 2; i + 1 < out.size(); i += 2) {
    Listed l{};
    char names[200] = {};
    // The names contain spaces, so the rest of the line is taken, at most 199 characters to leave
    // room for the terminator.
    ASSERT_EQ(std::sscanf(out[i].c_str(), " %x %x %x %x ==> %199[^\n]", &l.segment, &l.bus, &l.device, &l.function,
                          names),
              5)
        << out[i];
    l.names = names;
    // Read to prove that the field is printed, but not compared, since the expected list has no
    // value for it.
    unsigned interface = 0;
    ASSERT_EQ(std::sscanf(out[i + 1].c_str(), " Vendor %x Device %x Prog Interface %x", &l.vendor, &l.id, &interface),
              3)
        << out[i + 1];
    shown.push_back(l);
  }
  // Sorting both sides leaves the order in which pci lists functions untested.
  std::sort(expected.begin(), expected.end());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, expected) << session.transcript;
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

INSTANTIATE_TEST_SUITE_P(SavedImages, PciListing,
                         testing::Values("this_machine.lspci", "handmade.lspci", "malformed.lspci"));

// An empty listing counts as success: no heading, no message and status 0, in contrast to a
// machine without a root bridge below.
TEST(PciListingEdges, NoFunctionsShowNoHeading) {
  host::TestMachine machine(pci_test::MachineWith("empty.lspci"));
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "pci\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "pci"), Lines{});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0x0"});
}

// The listing and the dump of one address must both give the same message, with their own command
// name in front.
TEST(PciListingEdges, WithoutRootBridgeSaysSo) {
  host::TestMachine machine(efi_test::QuickMachineOptions());
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session =
      efi_test::RunShellSession(machine, "pci\necho %lasterror%\npci 0 0\necho %lasterror%\n");
  EXPECT_EQ(OutputOf(session, "pci"), Lines{"pci: Protocol - PciRootBridgeIo not found."});
  EXPECT_EQ(OutputOf(session, "echo %lasterror%"), Lines{"0xE"});
  EXPECT_EQ(OutputOf(session, "pci 0 0"), Lines{"pci: Protocol - PciRootBridgeIo not found."});
}

// Compares whole lines, spacing included. Function 01 of 01:00 must appear beside function 00, and
// the second line shows that the listing goes on into segment 01.
TEST(PciListingEdges, MultiFunctionDeviceShowsEachFunction) {
  host::TestMachine machine(pci_test::MachineWith("handmade.lspci"));
  ASSERT_TRUE(machine.ok()) << machine.error();
  efi_test::ShellSession session = efi_test::RunShellSession(machine, "pci\n");
  Lines out = OutputOf(session, "pci");
  EXPECT_NE(std::find(out.begin(), out.end(), "    00   01   00    01 ==> Serial Bus Controllers - USB"), out.end())
      << session.transcript;
  EXPECT_NE(std::find(out.begin(), out.end(), "    01   00   00    00 ==> Bridge Device - Host/PCI bridge"), out.end());
}

}  // namespace
