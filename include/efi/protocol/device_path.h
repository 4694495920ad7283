// Device Path protocol: the node header and the standard node types and sub-types.
#pragma once
#include "efi/system_table.h"

// Describes where a device sits as a run of variable-length nodes packed back to back. Each node
// starts with the same 4-byte header: Type and SubType select the record to cast to, and Length
// leads to the next node. The walk stops at an end node. The records below give the fixed part of
// the common nodes, and the assertions pin their sizes because paths are exchanged as raw bytes.
#define EFI_DEVICE_PATH_PROTOCOL_GUID \
  EFI_GUID_INIT(0x09576e91, 0x6d3f, 0x11d2, 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gEfiDevicePathProtocolGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  // Has meaning only together with Type: 0x01 is a PCI node under the hardware type but a hard
  // drive node under the media type.
  UINT8 SubType;
  // Byte count of the whole node, header included, low byte first. Two separate bytes keep the
  // header free of alignment needs. A PCI node stores 06 00, so the next node starts 6 bytes on; a
  // length below 4 cannot be valid, and 0 would keep a walk on the same node forever.
  UINT8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

#define HARDWARE_DEVICE_PATH 0x01
#define ACPI_DEVICE_PATH 0x02
#define MESSAGING_DEVICE_PATH 0x03
#define MEDIA_DEVICE_PATH 0x04
#define BBS_DEVICE_PATH 0x05
// Marks a terminator rather than a device; its SubType says whether the whole path ends or only
// one instance of it.
#define END_DEVICE_PATH_TYPE 0x7f

#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xff
// Another instance follows this node, so code that needs the full size must walk on until it meets
// subtype 0xff.
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01

// Hardware
#define HW_PCI_DP 0x01
#define HW_PCCARD_DP 0x02
#define HW_MEMMAP_DP 0x03
#define HW_VENDOR_DP 0x04
#define HW_CONTROLLER_DP 0x05
#define HW_BMC_DP 0x06
// ACPI
#define ACPI_DP 0x01
#define ACPI_EXTENDED_DP 0x02
#define ACPI_ADR_DP 0x03
#define ACPI_NVDIMM_DP 0x04
// Messaging
#define MSG_ATAPI_DP 0x01
#define MSG_SCSI_DP 0x02
#define MSG_FIBRECHANNEL_DP 0x03
#define MSG_1394_DP 0x04
#define MSG_USB_DP 0x05
#define MSG_I2O_DP 0x06
#define MSG_INFINIBAND_DP 0x09
#define MSG_VENDOR_DP 0x0a
#define MSG_MAC_ADDR_DP 0x0b
#define MSG_IPv4_DP 0x0c
#define MSG_IPv6_DP 0x0d
#define MSG_UART_DP 0x0e
#define MSG_USB_CLASS_DP 0x0f
#define MSG_USB_WWID_DP 0x10
#define MSG_DEVICE_LOGICAL_UNIT_DP 0x11
#define MSG_SATA_DP 0x12
#define MSG_ISCSI_DP 0x13
#define MSG_VLAN_DP 0x14
#define MSG_FIBRECHANNELEX_DP 0x15
#define MSG_SASEX_DP 0x16
#define MSG_NVME_NAMESPACE_DP 0x17
#define MSG_URI_DP 0x18
#define MSG_UFS_DP 0x19
#define MSG_SD_DP 0x1a
#define MSG_BLUETOOTH_DP 0x1b
#define MSG_WIFI_DP 0x1c
#define MSG_EMMC_DP 0x1d
#define MSG_BLUETOOTH_LE_DP 0x1e
#define MSG_DNS_DP 0x1f
#define MSG_NVDIMM_NAMESPACE_DP 0x20
// Media
#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_CDROM_DP 0x02
#define MEDIA_VENDOR_DP 0x03
#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PROTOCOL_DP 0x05
#define MEDIA_PIWG_FW_FILE_DP 0x06
#define MEDIA_PIWG_FW_VOL_DP 0x07
#define MEDIA_RELATIVE_OFFSET_RANGE_DP 0x08
#define MEDIA_RAM_DISK_DP 0x09
// BBS
#define BBS_BBS_DP 0x01

// Node records used across images. All are packed: nodes sit at any byte offset.
#pragma pack(push, 1)
struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  // Function is stored ahead of Device, the reverse of the usual spoken order. There is no bus
  // number; the bus follows from the parent nodes.
  UINT8 Device;
};
struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};
struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  EFI_PHYSICAL_ADDRESS StartingAddress;
  EFI_PHYSICAL_ADDRESS EndingAddress;
};
// Serves the vendor subtypes of the hardware, messaging and media types alike. Vendor data may
// follow the GUID, so Length can exceed 20.
struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};
struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // A compressed EISA id, as built by EISA_PNP_ID: PNP0A03 is stored as 0x0A0341D0.
  UINT32 HID;
  UINT32 UID;
};
struct ACPI_EXTENDED_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
  // Three null-terminated strings, for HID, UID and CID, come after this fixed part, so a real
  // node is longer than 16 bytes.
  UINT32 CID;
};
struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Further ADR values may follow; Length tells how many, at 4 bytes each.
  UINT32 ADR;
};
struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 Pun;
  UINT16 Lun;
};
struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // The address field is 32 bytes wide whatever the real address length, which puts IfType at
  // offset 36.
  EFI_MAC_ADDRESS MacAddress;
  UINT8 IfType;
};
struct IPv4_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_IPv4_ADDRESS LocalIpAddress;
  EFI_IPv4_ADDRESS RemoteIpAddress;
  UINT16 LocalPort;
  UINT16 RemotePort;
  UINT16 Protocol;
  BOOLEAN StaticIpAddress;
  // Lands at offset 19 because of the one-byte flag before it, so it is unaligned and depends on
  // the packing.
  EFI_IPv4_ADDRESS GatewayIpAddress;
  EFI_IPv4_ADDRESS SubnetMask;
};
struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  // Zero stands for the device's default rate.
  UINT64 BaudRate;
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};
struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  // 0xFFFF when the drive is attached directly, without a port multiplier.
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
};
struct ISCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 NetworkProtocol;
  UINT16 LoginOption;
  UINT64 Lun;
  // The target name occupies the remaining Length - 18 bytes.
  UINT16 TargetPortalGroupTag;
  // CHAR8 TargetName[] follows
};
struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};
struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  UINT64 NamespaceUuid;
};
struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  // Start and size are counted in logical blocks, not bytes.
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  // Read according to SignatureType: an MBR signature uses just the first 4 bytes, a GUID all 16.
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
};
struct CDROM_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 BootEntry;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
};
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Placeholder for a null-terminated string of any length. Take the extent from Header.Length,
  // not from sizeof, which already counts one character.
  CHAR16 PathName[1];
};
struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};
// Has the same layout as the firmware file node above; only SubType tells a volume name from a
// file name.
struct MEDIA_FW_VOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvName;
};
struct MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Reserved;
  UINT64 StartingOffset;
  UINT64 EndingOffset;
};
struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  CHAR8 String[1];
};
#pragma pack(pop)

// These sums hold only under the 1-byte packing. The hard drive node is 4+4+8+8+16+1+1 = 42 bytes;
// natural alignment would round it up to 48.
static_assert(sizeof(PCI_DEVICE_PATH) == 6 && sizeof(CONTROLLER_DEVICE_PATH) == 8 &&
              sizeof(MEMMAP_DEVICE_PATH) == 24 && sizeof(VENDOR_DEVICE_PATH) == 20 &&
              sizeof(ACPI_HID_DEVICE_PATH) == 12 && sizeof(ACPI_EXTENDED_HID_DEVICE_PATH) == 16 &&
              sizeof(SCSI_DEVICE_PATH) == 8 && sizeof(USB_DEVICE_PATH) == 6 &&
              sizeof(MAC_ADDR_DEVICE_PATH) == 37 && sizeof(IPv4_DEVICE_PATH) == 27 &&
              sizeof(UART_DEVICE_PATH) == 19 && sizeof(SATA_DEVICE_PATH) == 10 &&
              sizeof(ISCSI_DEVICE_PATH) == 18 && sizeof(VLAN_DEVICE_PATH) == 6 &&
              sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16 && sizeof(HARDDRIVE_DEVICE_PATH) == 42 &&
              sizeof(CDROM_DEVICE_PATH) == 24 && sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20 &&
              sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH) == 24);
static_assert(offsetof(HARDDRIVE_DEVICE_PATH, PartitionStart) == 8 && offsetof(HARDDRIVE_DEVICE_PATH, Signature) == 24 &&
              offsetof(MAC_ADDR_DEVICE_PATH, IfType) == 36 && offsetof(UART_DEVICE_PATH, BaudRate) == 8);

// Size of the node without its name, 4 bytes. Add the string's bytes with the terminator: a
// two-character name needs 4 + 3*2 = 10.
#define SIZE_OF_FILEPATH_DEVICE_PATH offsetof(FILEPATH_DEVICE_PATH, PathName)

// ACPI _HID encoding of a PNP id
#define EISA_PNP_ID(id) ((UINT32)(((id) << 16) | 0x41D0))
// Undoes EISA_PNP_ID by dropping the vendor half: 0x0A0341D0 gives 0x0A03.
#define EISA_ID_TO_NUM(id) ((id) >> 16)
// The low 16 bits of a compressed id whose vendor is PNP; compare them before trusting the number
// above.
#define PNP_EISA_ID_CONST 0x41d0

// Values for MBRType, the partition table format; the SIGNATURE_TYPE values below belong to
// SignatureType.
#define MBR_TYPE_PCAT 0x01
#define MBR_TYPE_EFI_PARTITION_TABLE_HEADER 0x02
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02
