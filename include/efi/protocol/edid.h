// EDID Discovered, EDID Active and EDID Override protocols of a graphics output.
#pragma once
#include "efi/system_table.h"

#define EFI_EDID_DISCOVERED_PROTOCOL_GUID \
  EFI_GUID_INIT(0x1c0c34f6, 0xd380, 0x41fa, 0xa0, 0x49, 0x8a, 0xd0, 0x6c, 0x1a, 0x66, 0xaa)
inline constexpr EFI_GUID gEfiEdidDiscoveredProtocolGuid = EFI_EDID_DISCOVERED_PROTOCOL_GUID;
#define EFI_EDID_ACTIVE_PROTOCOL_GUID \
  EFI_GUID_INIT(0xbd8c1056, 0x9f36, 0x44ec, 0x92, 0xa8, 0xa6, 0x33, 0x7f, 0x81, 0x79, 0x86)
inline constexpr EFI_GUID gEfiEdidActiveProtocolGuid = EFI_EDID_ACTIVE_PROTOCOL_GUID;
#define EFI_EDID_OVERRIDE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x48ecb431, 0xfb72, 0x45c0, 0xa9, 0x22, 0xf4, 0x58, 0xfe, 0x04, 0x0b, 0xd5)
inline constexpr EFI_GUID gEfiEdidOverrideProtocolGuid = EFI_EDID_OVERRIDE_PROTOCOL_GUID;

// The layout both the discovered and the active protocol share.
struct EFI_EDID_PROTOCOL {
  UINT32 SizeOfEdid;
  UINT8 *Edid;  // SizeOfEdid bytes; null when the size is 0
};
static_assert(offsetof(EFI_EDID_PROTOCOL, Edid) == 8 && sizeof(EFI_EDID_PROTOCOL) == 16);
using EFI_EDID_DISCOVERED_PROTOCOL = EFI_EDID_PROTOCOL;
using EFI_EDID_ACTIVE_PROTOCOL = EFI_EDID_PROTOCOL;
