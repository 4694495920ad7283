/*
 * Lets tests store boot variables as raw bytes, type bcfg commands at a hosted shell and read the
 * variables back. A test puts options and an order, calls Run, then compares what Get or Order
 * returns. These calls share the one machine that a BcfgMachine owns, so what one Run changes is
 * there for the next.
 */
#include "bcfg_session.h"

#include <gtest/gtest.h>

#include "efi/global_variable.h"
#include "efiboot_peer.h"

namespace {

host::TestMachineOptions QuickMachine(bool WithDrivers) {
  host::TestMachineOptions options = efi_test::QuickMachineOptions();
  if (WithDrivers) options.drivers = {TEST_PCI_BUS_DRIVER, TEST_BLOCK_DRIVER, TEST_CONSOLE_DRIVER};
  return options;
}

}  // namespace

// A constructor cannot use the ASSERT macros, which return from the function, so a failed start is
// recorded and the test goes on.
BcfgMachine::BcfgMachine(bool WithDrivers) : machine_(QuickMachine(WithDrivers)) { EXPECT_TRUE(machine_.ok()) << machine_.error(); }

std::optional<Bytes> BcfgMachine::Get(const std::u16string &Name, uint32_t *Attributes) const {
  return machine_.Variable(Name, gEfiGlobalVariableGuid, Attributes);
}

void BcfgMachine::Put(const std::u16string &Name, const Bytes &Data, uint32_t Attributes) {
  ASSERT_EQ(machine_.SetVariable(Name, gEfiGlobalVariableGuid, Attributes, Data), EFI_SUCCESS);
}

std::vector<uint16_t> BcfgMachine::Order(const std::u16string &Name) const {
  std::vector<uint16_t> numbers;
  std::optional<Bytes> data = Get(Name);
  // A missing variable and an empty one both give an empty list; Get tells them apart.
  if (!data) return numbers;
  // Numbers are stored low byte first, so 03 00 reads as 3. An odd byte at the end is left out.
  for (size_t i = 0; i + 1 < data->size(); i += 2)
    numbers.push_back(static_cast<uint16_t>((*data)[i] | ((*data)[i + 1] << 8)));
  return numbers;
}

void BcfgMachine::PutOrder(const std::vector<uint16_t> &Numbers, const std::u16string &Name) {
  Bytes data;
  for (uint16_t n : Numbers) data = Join({data, U16(n)});
  Put(Name, data);
}

void BcfgMachine::PutOption(const std::u16string &Name, uint32_t Attributes, const Bytes &Path,
                            const std::string &Description, const Bytes &OptionalData) {
  Bytes option = PeerCreateLoadOption(Attributes, Path, Description, OptionalData);
  ASSERT_FALSE(option.empty());
  Put(Name, option);
}

SessionResult BcfgMachine::Run(const std::string &Lines) { return efi_test::RunShellSession(machine_, Lines); }

Bytes SamplePath(const std::u16string &File) { return Join({PciNode(1, 0), FileNode(File), EndNode()}); }

std::string PeerDisplayText(const Bytes &Path) {
  std::string text = PeerDevicePathText(Path);
  // The search resumes at the same offset because the text has closed up there: "File(\a)" becomes
  // "\a". Without a closing bracket the rest stays as it is.
  for (size_t at = text.find("File("); at != std::string::npos; at = text.find("File(", at)) {
    size_t close = text.find(')', at);
    if (close == std::string::npos) break;
    text = text.substr(0, at) + text.substr(at + 5, close - at - 5) + text.substr(close + 1);
  }
  return text;
}
