// Consistent mapping names and the hardware part of device paths. The expected names are
// worked out by hand from the rules: media prefix, the hardware part's position in the
// table, then the node values, alternating between letters (base 25 in a-y; hexadecimal
// text as a-p) and digits (decimal; hexadecimal text with 1 as 16 and A-F as 10-15).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_test/case_names.h"
#include "efi/protocol/usb_io.h"
#include "hosted_shell_fixture.h"
#include "shell/mappings.h"

namespace {

constexpr char16_t kDisk[] = u"HD(1,GPT,6D2F4E01-3C1A-4B7E-9F20-1A2B3C4D5E01,0x800,0x100000)";

struct NameCase {
  std::u16string path;
  std::u16string expected;  // empty: no consistent name
};

class ConsistentNameFixture : public HostedShellTest {
 protected:
  // Two controllers' hardware parts, in their sorted order.
  std::vector<EFI_DEVICE_PATH_PROTOCOL *> Table() {
    return {Path(u"PciRoot(0x0)/Pci(0x1,0x0)"), Path(u"PciRoot(0x0)/Pci(0x1F,0x0)"), nullptr};
  }
};

class ConsistentNameTest : public ConsistentNameFixture, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ConsistentNameTest, IsBuiltFromTheNodes) {
  std::vector<EFI_DEVICE_PATH_PROTOCOL *> table = Table();
  CHAR16 *name = BuildConsistentMapName(Path(GetParam().path), table.data());
  EXPECT_EQ(std::u16string(name != nullptr ? name : u""), GetParam().expected) << Narrow(GetParam().path);
  if (name != nullptr) gBS->FreePool(name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsistentNameTest,
    ::testing::Values(
        // Sata: port 0 as "a", 65535 in digits, LUN 0 as "a"; the partition 1 in digits.
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/" + std::u16string(kDisk), u"HD0a65535a1:"},
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x1,0xFFFF,0x0)/" + std::u16string(kDisk), u"HD0b65535a1:"},
        // Base 25: 24 is "y", 25 is "ba", 26 is "bb".
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x18,0xFFFF,0x0)/" + std::u16string(kDisk), u"HD0y65535a1:"},
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x19,0xFFFF,0x0)/" + std::u16string(kDisk), u"HD0ba65535a1:"},
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x1A,0xFFFF,0x0)/" + std::u16string(kDisk), u"HD0bb65535a1:"},
        // A whole disk has no media node: the prefix F.
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x2,0xFFFF,0x0)", u"F0c65535a:"},
        // The second controller of the table.
        NameCase{u"PciRoot(0x0)/Pci(0x1F,0x0)/Sata(0x0,0x0,0x0)/" + std::u16string(kDisk), u"HD1a0a1:"},
        // Scsi: target 2 as "c", LUN 3 in digits, partition 1 as "b".
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Scsi(0x2,0x3)/" + std::u16string(kDisk), u"HD0c3b:"},
        // A CD-ROM's boot entry.
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/CDROM(0x0,0x800,0x1000)", u"CD0a65535a0:"},
        // A MAC address as text in the letter form: 0-9 are a-j, A-F are k-p.
        NameCase{u"PciRoot(0x0)/Pci(0x1,0x0)/MAC(0A1B2C3D4E5F,0x1)", u"F0akblcmdneofp:"},
        // A floppy drive: FP, its UID as a letter; its ACPI node is no part of the hardware.
        NameCase{u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x1)", u"FP1b:"},
        // A hardware part that is not in the table gets no consistent name.
        NameCase{u"PciRoot(0x0)/Pci(0x3,0x0)/Sata(0x0,0xFFFF,0x0)/" + std::u16string(kDisk), u""}),
                         efi_test::NameBy<&NameCase::path>);

// An IPv4 node as its bytes: the text form carries no ports.
TEST_F(ConsistentNameFixture, NetworkNodesAlternateTextAndNumbers) {
  IPv4_DEVICE_PATH ipv4{};
  ipv4.Header = {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, {sizeof(ipv4), 0}};
  ipv4.LocalIpAddress = {{10, 0, 0, 1}};
  ipv4.RemoteIpAddress = {{192, 168, 0, 2}};
  ipv4.LocalPort = 80;
  ipv4.RemotePort = 8080;
  EFI_DEVICE_PATH_PROTOCOL *path =
      AppendDeviceNode(Path(u"PciRoot(0x0)/Pci(0x1,0x0)/MAC(0A1B2C3D4E5F,0x1)"), &ipv4.Header);
  ASSERT_NE(path, nullptr);
  std::vector<EFI_DEVICE_PATH_PROTOCOL *> table = Table();
  CHAR16 *name = BuildConsistentMapName(path, table.data());
  // MAC text in letters; the local address as text in digits (0A000001: 0, 10, 0, 0, 0,
  // 0, 0, 16); local port 80 in letters (3 x 25 + 5: "df"); the remote address as text in
  // digits (C0A80002: 12, 0, 10, 8, 0, 0, 0, 2); remote port 8080 in letters
  // (12 x 625 + 23 x 25 + 5: "mxf").
  EXPECT_EQ(std::u16string(name != nullptr ? name : u""), u"F0akblcmdneofp0100000016df1201080002mxf:");
  if (name != nullptr) gBS->FreePool(name);
  gBS->FreePool(path);
}

// The path's nodes as "type/subtype".
std::vector<std::string> Nodes(const EFI_DEVICE_PATH_PROTOCOL *path) {
  std::vector<std::string> nodes;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = path;; node = StepToNextNode(node)) {
    nodes.push_back(std::to_string(node->Type) + "/" + std::to_string(node->SubType));
    if (IsEndEntireNode(node)) break;
  }
  return nodes;
}

using HardwarePathTest = HostedShellTest;

TEST_F(HardwarePathTest, KeepsHardwareAndPlainAcpiNodes) {
  EFI_DEVICE_PATH_PROTOCOL *hardware =
      GetHardwareDevicePath(Path(u"PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/" + std::u16string(kDisk)));
  ASSERT_NE(hardware, nullptr);
  EXPECT_EQ(Nodes(hardware), (std::vector<std::string>{"2/1", "1/1", "127/255"}));
  gBS->FreePool(hardware);
}

TEST_F(HardwarePathTest, LeavesOutKeyboardParallelSerialAndFloppyControllers) {
  for (const char16_t *text : {u"Acpi(PNP0301,0x0)", u"Acpi(PNP0401,0x0)", u"Acpi(PNP0501,0x0)", u"Acpi(PNP0604,0x0)"}) {
    EFI_DEVICE_PATH_PROTOCOL *hardware = GetHardwareDevicePath(Path(u"PciRoot(0x0)/Pci(0x1F,0x0)/" + std::u16string(text)));
    ASSERT_NE(hardware, nullptr);
    EXPECT_EQ(Nodes(hardware), (std::vector<std::string>{"2/1", "1/1", "127/255"})) << Narrow(text);
    gBS->FreePool(hardware);
  }
  // Any other ACPI device stays.
  EFI_DEVICE_PATH_PROTOCOL *hardware = GetHardwareDevicePath(Path(u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"));
  ASSERT_NE(hardware, nullptr);
  EXPECT_EQ(Nodes(hardware), (std::vector<std::string>{"2/1", "1/1", "2/1", "127/255"}));
  gBS->FreePool(hardware);
}

TEST_F(HardwarePathTest, MarksEveryNodeLeftOutSoFarBeforeEachKeptOne) {
  // Two nodes left out before Pci(0x3,0x0), three in all before Pci(0x5,0x0).
  EFI_DEVICE_PATH_PROTOCOL *hardware = GetHardwareDevicePath(
      Path(u"PciRoot(0x0)/Pci(0x1,0x0)/USB(0x1,0x0)/USB(0x2,0x0)/Pci(0x3,0x0)/USB(0x4,0x0)/Pci(0x5,0x0)"));
  ASSERT_NE(hardware, nullptr);
  EXPECT_EQ(Nodes(hardware), (std::vector<std::string>{"2/1", "1/1", "127/1", "127/1", "1/1", "127/1", "127/1",
                                                       "127/1", "1/1", "127/255"}));
  gBS->FreePool(hardware);
}

// A USB device whose interface descriptor says mass storage (class 8).
struct FakeUsb {
  EFI_USB_IO_PROTOCOL protocol{};
  static inline UINT8 subclass = 0;
  static EFI_STATUS EFIAPI GetInterface(EFI_USB_IO_PROTOCOL *, EFI_USB_INTERFACE_DESCRIPTOR *descriptor) {
    *descriptor = EFI_USB_INTERFACE_DESCRIPTOR{9, 4, 0, 0, 2, 8, subclass, 0x50, 0};
    return EFI_SUCCESS;
  }
};

using UsbConsistentNameTest = ConsistentNameFixture;

TEST_F(UsbConsistentNameTest, MassStorageTakesItsMediaFromTheInterface) {
  struct Row {
    UINT8 subclass;
    std::u16string expected;
  };
  for (const Row &row : {Row{6, u"HD0c0:"}, Row{2, u"CD0c0:"}, Row{4, u"FP0c0:"}, Row{1, u"F0c0:"}}) {
    FakeUsb usb;
    FakeUsb::subclass = row.subclass;
    usb.protocol.UsbGetInterfaceDescriptor = FakeUsb::GetInterface;
    EFI_DEVICE_PATH_PROTOCOL *path = Path(u"PciRoot(0x0)/Pci(0x1,0x0)/USB(0x2,0x0)");
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, path, &gEfiUsbIoProtocolGuid,
                                                     &usb.protocol, nullptr),
              EFI_SUCCESS);
    std::vector<EFI_DEVICE_PATH_PROTOCOL *> table = Table();
    CHAR16 *name = BuildConsistentMapName(path, table.data());
    EXPECT_EQ(std::u16string(name != nullptr ? name : u""), row.expected);
    if (name != nullptr) gBS->FreePool(name);
    gBS->UninstallMultipleProtocolInterfaces(handle, &gEfiDevicePathProtocolGuid, path, &gEfiUsbIoProtocolGuid,
                                             &usb.protocol, nullptr);
  }
}

}  // namespace
