// The boot options Setupra makes at start for the devices of the test boot-devices
// driver, read back with libefiboot: one per device, in the refresh's order, each
// described by its device. Texts worked out by hand from the driver's data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi/global_variable.h"
#include "efiboot_peer.h"
#include "host/test_machine.h"

namespace {

constexpr uint8_t kAutoCreated[16] = {0x4e, 0xac, 0x08, 0x81, 0x11, 0x9f, 0x59, 0x4d,
                                      0x85, 0x0e, 0xe2, 0x1a, 0x52, 0x2c, 0x59, 0xb2};

host::TestMachineOptions Options() {
  host::TestMachineOptions options;
  options.idle_limit_ms = 300;
  options.drivers = {CONFIG_ROUTING_IMAGE, FORM_BROWSER_IMAGE, TEST_BOOT_DEVICES};
  return options;
}

std::vector<uint16_t> Order(const host::TestMachine &machine) {
  std::vector<uint16_t> order;
  auto value = machine.Variable(u"BootOrder", gEfiGlobalVariableGuid);
  if (value)
    for (size_t i = 0; i + 1 < value->size(); i += 2) order.push_back((*value)[i] | (*value)[i + 1] << 8);
  return order;
}

std::u16string OptionName(uint16_t number) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string name = u"Boot";
  for (int shift = 12; shift >= 0; shift -= 4) name += digits[(number >> shift) & 0xF];
  return name;
}

PeerLoadOption Option(const host::TestMachine &machine, uint16_t number) {
  auto value = machine.Variable(OptionName(number), gEfiGlobalVariableGuid);
  return value ? PeerReadLoadOption(*value) : PeerLoadOption{};
}

void RunSetupra(host::TestMachine &machine) {
  ASSERT_TRUE(machine.TypeKeys("{wait \"Reset\"}{down}{enter}{noenter}"));
  host::BootOutcome outcome = machine.Boot(SETUPRA_IMAGE);
  EXPECT_EQ(outcome.status, EFI_SUCCESS);
  EXPECT_FALSE(outcome.ended_waiting_for_keys);
}

TEST(BootDescriptions, EveryDeviceKindGetsItsOwnDescription) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  RunSetupra(machine);
  const std::vector<std::string> expected = {
      "UEFI Hosted Flash Drive 0123456789",    // USB strings
      "UEFI Hosted Flash Drive 0123456789 2",  // the same stick twice
      "UEFI Removable Disk",                   // a controller node, removable medium
      "UEFI Floppy",                           // PNP0604
      "UEFI HOSTED SATA SSD SN-SATA-0042 ",    // ATA identify: model, serial
      "UEFI HOSTED SCSI DISK ",                // SCSI inquiry: vendor, product
      "UEFI HOSTED NVME NV-0007 1",            // NVMe identify and the namespace
      "UEFI Non-Block Boot Device",            // the machine's volume: a file system alone
      "UEFI PXEv4 (MAC:001122AABBCC)",         // Load File with a MAC node
  };
  const std::vector<uint16_t> order = Order(machine);
  ASSERT_EQ(order.size(), expected.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i], i);
    const PeerLoadOption option = Option(machine, order[i]);
    ASSERT_TRUE(option.valid) << i;
    EXPECT_EQ(option.description, expected[i]);
    EXPECT_EQ(option.attributes, 1u);
    EXPECT_EQ(option.optional_data, std::vector<uint8_t>(kAutoCreated, kAutoCreated + 16));
  }
  EXPECT_NE(Option(machine, 6).path_text.find("NVMe(0x1"), std::string::npos) << Option(machine, 6).path_text;
}

TEST(BootDescriptions, UserOptionsStayAndCreatedOptionsOfGoneDevicesGo) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  // Boot0007: the user's own option for the floppy's path; Boot0008: one Setupra made
  // for a device that is gone (VenHw of a GUID nobody has).
  const std::vector<uint8_t> floppy = {2, 1, 12, 0, 0xD0, 0x41, 0x04, 0x06, 0, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  const std::vector<uint8_t> gone = {1,    4,    20,   0,    0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                     0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x7F, 0xFF, 4,    0};
  const std::vector<uint8_t> user = PeerCreateLoadOption(1, floppy, "My floppy", {});
  const std::vector<uint8_t> stale =
      PeerCreateLoadOption(1, gone, "UEFI Misc Device", std::vector<uint8_t>(kAutoCreated, kAutoCreated + 16));
  ASSERT_FALSE(user.empty());
  ASSERT_FALSE(stale.empty());
  ASSERT_EQ(machine.SetVariable(u"Boot0007", gEfiGlobalVariableGuid, 7, user), EFI_SUCCESS);
  ASSERT_EQ(machine.SetVariable(u"Boot0008", gEfiGlobalVariableGuid, 7, stale), EFI_SUCCESS);
  ASSERT_EQ(machine.SetVariable(u"BootOrder", gEfiGlobalVariableGuid, 7, {7, 0, 8, 0}), EFI_SUCCESS);
  RunSetupra(machine);
  // The stale option's number is free again and given to a created option.
  EXPECT_NE(Option(machine, 8).description, "UEFI Misc Device");
  const PeerLoadOption kept = Option(machine, 7);
  ASSERT_TRUE(kept.valid);
  EXPECT_EQ(kept.description, "My floppy");
  const std::vector<uint16_t> order = Order(machine);
  ASSERT_EQ(order.size(), 10u);
  EXPECT_EQ(order[0], 7);
  // The created floppy option sits beside the user's, under a number of its own.
  bool created_floppy = false;
  for (uint16_t number : order)
    if (number != 7 && Option(machine, number).description == "UEFI Floppy") created_floppy = true;
  EXPECT_TRUE(created_floppy);
}

TEST(BootDescriptions, ASecondStartChangesNothing) {
  host::TestMachine machine(Options());
  ASSERT_TRUE(machine.ok()) << machine.error();
  RunSetupra(machine);
  const std::vector<uint16_t> first = Order(machine);
  RunSetupra(machine);
  EXPECT_EQ(Order(machine), first);
}

}  // namespace
