// The pieces of the device-path-to-text walker: the growing text and the node formatters.
#pragma once
#include "efi/protocol/device_path.h"

namespace device_path {

// The growing UCS-2 text. Failed is set when memory ran out; the text is gone then and
// every later append does nothing, so a half-built text is never handed out.
struct TextBuilder {
  CHAR16 *Text;
  UINTN Length;    // characters, without the NUL
  UINTN Capacity;  // bytes
  bool Failed;
};

// Appends the formatted text; returns the builder's Text (NULL once it failed).
CHAR16 *AppendToTextBuilder(TextBuilder *Builder, const CHAR16 *Format, ...);

using NodeFormatter = void (*)(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                               BOOLEAN AllowShortcuts);

struct NodeToTextRow {
  UINT8 Type;
  UINT8 SubType;
  NodeFormatter Formatter;
  // Bytes the formatter may read at fixed offsets: a shorter node is read from a zeroed
  // copy this long, so its missing fields print as zero.
  UINT16 FullSize;
};

extern const NodeToTextRow NodeToTextTable[];

void FormatGenericNode(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                       BOOLEAN AllowShortcuts);

// The formatters, grouped by node type in the files named for them.
#define DEVICE_PATH_FORMATTER(name)                                                                   \
  void name(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly, \
            BOOLEAN AllowShortcuts)
// hardware and ACPI
DEVICE_PATH_FORMATTER(FormatPci);
DEVICE_PATH_FORMATTER(FormatPcCard);
DEVICE_PATH_FORMATTER(FormatMemoryMapped);
DEVICE_PATH_FORMATTER(FormatVendor);
DEVICE_PATH_FORMATTER(FormatController);
DEVICE_PATH_FORMATTER(FormatBmc);
DEVICE_PATH_FORMATTER(FormatAcpi);
DEVICE_PATH_FORMATTER(FormatAcpiEx);
DEVICE_PATH_FORMATTER(FormatAcpiAdr);
// messaging
DEVICE_PATH_FORMATTER(FormatAtapi);
DEVICE_PATH_FORMATTER(FormatScsi);
DEVICE_PATH_FORMATTER(FormatFibre);
DEVICE_PATH_FORMATTER(FormatFibreEx);
DEVICE_PATH_FORMATTER(FormatSasEx);
DEVICE_PATH_FORMATTER(FormatNvme);
DEVICE_PATH_FORMATTER(FormatUfs);
DEVICE_PATH_FORMATTER(FormatSd);
DEVICE_PATH_FORMATTER(FormatEmmc);
DEVICE_PATH_FORMATTER(Format1394);
DEVICE_PATH_FORMATTER(FormatUsb);
DEVICE_PATH_FORMATTER(FormatUsbWwid);
DEVICE_PATH_FORMATTER(FormatLogicalUnit);
DEVICE_PATH_FORMATTER(FormatUsbClass);
DEVICE_PATH_FORMATTER(FormatSata);
DEVICE_PATH_FORMATTER(FormatI2o);
DEVICE_PATH_FORMATTER(FormatMacAddress);
DEVICE_PATH_FORMATTER(FormatIpv4);
DEVICE_PATH_FORMATTER(FormatIpv6);
DEVICE_PATH_FORMATTER(FormatInfiniband);
DEVICE_PATH_FORMATTER(FormatUart);
DEVICE_PATH_FORMATTER(FormatMessagingVendor);
DEVICE_PATH_FORMATTER(FormatIscsi);
DEVICE_PATH_FORMATTER(FormatVlan);
DEVICE_PATH_FORMATTER(FormatDns);
DEVICE_PATH_FORMATTER(FormatUri);
DEVICE_PATH_FORMATTER(FormatBluetooth);
DEVICE_PATH_FORMATTER(FormatWifi);
DEVICE_PATH_FORMATTER(FormatBluetoothLe);
// media, BIOS boot and end of instance
DEVICE_PATH_FORMATTER(FormatHardDrive);
DEVICE_PATH_FORMATTER(FormatCdrom);
DEVICE_PATH_FORMATTER(FormatMediaProtocol);
DEVICE_PATH_FORMATTER(FormatFilePath);
DEVICE_PATH_FORMATTER(FormatFirmwareVolume);
DEVICE_PATH_FORMATTER(FormatFirmwareFile);
DEVICE_PATH_FORMATTER(FormatRelativeOffset);
DEVICE_PATH_FORMATTER(FormatRamDisk);
DEVICE_PATH_FORMATTER(FormatBbs);
DEVICE_PATH_FORMATTER(FormatEndInstance);

// Shared pieces of several formatters.
void AppendHexBytes(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset, UINTN Count);
void AppendIpv4Address(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset);
void AppendIpv6Address(TextBuilder *Builder, const EFI_DEVICE_PATH_PROTOCOL *Node, UINTN Offset);

}  // namespace device_path
