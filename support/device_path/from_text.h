// The pieces of the text-to-device-path walker: parameter reading and the node builders.
#pragma once
#include "efi/protocol/device_path.h"

namespace device_path {

// A builder turns the parameter text of one node (writable, between the parentheses)
// into a new pool node. EFI_SUCCESS with no node means the text asks for none; an error
// (a node longer than 65535 bytes, no memory) ends the whole conversion.
using NodeBuilder = EFI_STATUS (*)(CHAR16 *Parameters, EFI_DEVICE_PATH_PROTOCOL **Node);

struct TextToNodeRow {
  const CHAR16 *Keyword;
  NodeBuilder Builder;
};

extern const TextToNodeRow TextToNodeTable[];

// Parameters are taken from left to right; past the last one they are empty texts.
CHAR16 *NextParameter(CHAR16 **Cursor);

// Numbers: hexadecimal after "0x", else decimal; empty is 0; too large is all ones.
UINT64 ReadNumber(const CHAR16 *Text);
UINT64 ReadHexNumber(const CHAR16 *Text);
// 8-4-4-4-12 hexadecimal digits; anything else leaves *Guid as it was.
void ReadGuid(const CHAR16 *Text, VOID *Guid);
// Exactly 2 * Count hexadecimal digits, first pair first; nothing is written when any of
// them is missing or not a hexadecimal digit.
void ReadHexBytes(const CHAR16 *Text, UINT8 *Bytes, UINTN Count);
// Three letters and a hexadecimal product number (PNP0A03).
UINT32 ReadEisaId(const CHAR16 *Text);
UINTN TextLength(const CHAR16 *Text);
// The low byte of each character, then a NUL: Length + 1 bytes.
void NarrowText(const CHAR16 *Text, UINTN Length, CHAR8 *Out);
bool TextEquals(const CHAR16 *Text, const CHAR16 *Word);

// A zeroed node with its header; EFI_BAD_BUFFER_SIZE past 65535 bytes.
EFI_STATUS NewNode(UINT8 Type, UINT8 SubType, UINTN Length, EFI_DEVICE_PATH_PROTOCOL **Node);

#define DEVICE_PATH_BUILDER(name) EFI_STATUS name(CHAR16 *Parameters, EFI_DEVICE_PATH_PROTOCOL **Node)
// generic, hardware and ACPI
DEVICE_PATH_BUILDER(BuildPath);
EFI_STATUS BuildPathOfType(CHAR16 *Parameters, UINT8 Type, EFI_DEVICE_PATH_PROTOCOL **Node);
template <UINT8 Type>
DEVICE_PATH_BUILDER(BuildTypedPath) {
  return BuildPathOfType(Parameters, Type, Node);
}
DEVICE_PATH_BUILDER(BuildPci);
DEVICE_PATH_BUILDER(BuildPcCard);
DEVICE_PATH_BUILDER(BuildMemoryMapped);
EFI_STATUS BuildVendorOfType(CHAR16 *Parameters, UINT8 Type, UINT8 SubType, EFI_DEVICE_PATH_PROTOCOL **Node);
template <UINT8 Type, UINT8 SubType>
DEVICE_PATH_BUILDER(BuildVendor) {
  return BuildVendorOfType(Parameters, Type, SubType, Node);
}
DEVICE_PATH_BUILDER(BuildController);
DEVICE_PATH_BUILDER(BuildBmc);
DEVICE_PATH_BUILDER(BuildAcpi);
EFI_STATUS BuildAcpiWithPnpId(CHAR16 *Parameters, UINT16 PnpId, EFI_DEVICE_PATH_PROTOCOL **Node);
template <UINT16 PnpId>
DEVICE_PATH_BUILDER(BuildAcpiShortcut) {
  return BuildAcpiWithPnpId(Parameters, PnpId, Node);
}
DEVICE_PATH_BUILDER(BuildAcpiEx);
DEVICE_PATH_BUILDER(BuildAcpiExp);
DEVICE_PATH_BUILDER(BuildAcpiAdr);
// messaging
DEVICE_PATH_BUILDER(BuildAtapi);
DEVICE_PATH_BUILDER(BuildScsi);
DEVICE_PATH_BUILDER(BuildFibre);
DEVICE_PATH_BUILDER(BuildFibreEx);
DEVICE_PATH_BUILDER(Build1394);
DEVICE_PATH_BUILDER(BuildUsb);
DEVICE_PATH_BUILDER(BuildI2o);
DEVICE_PATH_BUILDER(BuildInfiniband);
EFI_STATUS BuildMessagingVendorOf(const EFI_GUID &Guid, EFI_DEVICE_PATH_PROTOCOL **Node);
template <const EFI_GUID *Guid>
DEVICE_PATH_BUILDER(BuildVendorShortcut) {
  return BuildMessagingVendorOf(*Guid, Node);
}
DEVICE_PATH_BUILDER(BuildDebugPort);
DEVICE_PATH_BUILDER(BuildUartFlowControl);
DEVICE_PATH_BUILDER(BuildSas);
DEVICE_PATH_BUILDER(BuildSasEx);
DEVICE_PATH_BUILDER(BuildNvme);
DEVICE_PATH_BUILDER(BuildUfs);
DEVICE_PATH_BUILDER(BuildSd);
DEVICE_PATH_BUILDER(BuildEmmc);
DEVICE_PATH_BUILDER(BuildMacAddress);
DEVICE_PATH_BUILDER(BuildIpv4);
DEVICE_PATH_BUILDER(BuildIpv6);
DEVICE_PATH_BUILDER(BuildUart);
// Class 0 reads the class from the text; SubClass -1 reads the subclass.
EFI_STATUS BuildUsbClassNode(CHAR16 *Parameters, UINT8 Class, int SubClass, EFI_DEVICE_PATH_PROTOCOL **Node);
template <UINT8 Class, int SubClass>
DEVICE_PATH_BUILDER(BuildUsbClass) {
  return BuildUsbClassNode(Parameters, Class, SubClass, Node);
}
DEVICE_PATH_BUILDER(BuildUsbWwid);
DEVICE_PATH_BUILDER(BuildLogicalUnit);
DEVICE_PATH_BUILDER(BuildIscsi);
DEVICE_PATH_BUILDER(BuildVlan);
DEVICE_PATH_BUILDER(BuildDns);
DEVICE_PATH_BUILDER(BuildUri);
DEVICE_PATH_BUILDER(BuildBluetooth);
DEVICE_PATH_BUILDER(BuildWifi);
DEVICE_PATH_BUILDER(BuildBluetoothLe);
DEVICE_PATH_BUILDER(BuildSata);
// media and BIOS boot
DEVICE_PATH_BUILDER(BuildHardDrive);
DEVICE_PATH_BUILDER(BuildCdrom);
DEVICE_PATH_BUILDER(BuildMediaProtocol);
DEVICE_PATH_BUILDER(BuildFirmwareVolume);
DEVICE_PATH_BUILDER(BuildFirmwareFile);
DEVICE_PATH_BUILDER(BuildRelativeOffset);
DEVICE_PATH_BUILDER(BuildRamDisk);
EFI_STATUS BuildRamDiskOfType(CHAR16 *Parameters, const EFI_GUID &Type, EFI_DEVICE_PATH_PROTOCOL **Node);
template <const EFI_GUID *Guid>
DEVICE_PATH_BUILDER(BuildRamDiskShortcut) {
  return BuildRamDiskOfType(Parameters, *Guid, Node);
}
DEVICE_PATH_BUILDER(BuildBbs);
// Text that names no keyword: a file-path node.
EFI_STATUS BuildFilePath(const CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node);

}  // namespace device_path
