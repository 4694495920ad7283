// Bus Specific Driver Override protocol: drivers a bus prefers for one of its controllers.
#pragma once
#include "efi/system_table.h"

#define EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3bc1b285, 0x8a15, 0x4a82, 0xaa, 0xbf, 0x4d, 0x7d, 0x13, 0xfb, 0x32, 0x65)
inline constexpr EFI_GUID gEfiBusSpecificDriverOverrideProtocolGuid = EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL_GUID;

struct EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL {
  // *DriverImageHandle is NULL on the first call, then the previous answer; EFI_NOT_FOUND ends the list.
  EFI_STATUS(EFIAPI *GetDriver)(EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *This, EFI_HANDLE *DriverImageHandle);
};
static_assert(sizeof(EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL) == 8);
