// Driver Supported EFI Version protocol: the UEFI revision a driver was written for.
#pragma once
#include "efi/system_table.h"

#define EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL_GUID \
  EFI_GUID_INIT(0x5c198761, 0x16a8, 0x4e69, 0x97, 0x2c, 0x89, 0xd6, 0x79, 0x54, 0xf8, 0x1d)
inline constexpr EFI_GUID gEfiDriverSupportedEfiVersionProtocolGuid = EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL_GUID;

struct EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL {
  UINT32 Length;           // of this record
  UINT32 FirmwareVersion;  // major in the upper 16 bits, minor in the lower
};
static_assert(offsetof(EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL, FirmwareVersion) == 4 &&
              sizeof(EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL) == 8);
