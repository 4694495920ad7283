// lspci (pciutils) as the outside reader of the saved configuration images the tests boot
// their machines with, and the shell's dumps read back as bytes.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "efi_test/shell_session.h"

namespace pci_test {

using efi_test::Lines;

std::string Fixture(const std::string &Name);
// A quick machine whose PCI functions are the fixture's.
host::TestMachineOptions MachineWith(const std::string &FixtureName);

// The standard output of a command run by /bin/sh.
std::string Run(const std::string &Command);
// lspci -F FILE -D with Options, one entry per function: its address line and the indented
// lines under it.
struct LspciFunction {
  unsigned segment = 0, bus = 0, device = 0, function = 0;
  std::string title;
  Lines details;
  std::vector<uint8_t> bytes;  // with -xxxx
};
std::vector<LspciFunction> Lspci(const std::string &FixtureName, const std::string &Options);
// The address as pci takes it: "BUS DEV FUNC -s SEG".
std::string PciArguments(const LspciFunction &Function);

// The bytes of dump lines ("  00000010: 0A 0B ...-... *..*"); each line's offset is checked
// to follow on from First.
std::vector<uint8_t> DumpedBytes(const Lines &Dump, size_t Indent, uint64_t First);

}  // namespace pci_test
