// Platform Driver Override protocol: the platform's choice of drivers for a controller.
#pragma once
#include "efi/protocol/device_path.h"

#define EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x6b30c738, 0xa391, 0x11d4, 0x9a, 0x3b, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiPlatformDriverOverrideProtocolGuid = EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL_GUID;

struct EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL {
  // *DriverImageHandle is NULL on the first call, then the previous answer; EFI_NOT_FOUND ends the list.
  EFI_STATUS(EFIAPI *GetDriver)(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                EFI_HANDLE *DriverImageHandle);
  EFI_STATUS(EFIAPI *GetDriverPath)(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                    EFI_DEVICE_PATH_PROTOCOL **DriverImagePath);
  EFI_STATUS(EFIAPI *DriverLoaded)(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                   EFI_DEVICE_PATH_PROTOCOL *DriverImagePath, EFI_HANDLE DriverImageHandle);
};
static_assert(offsetof(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL, GetDriverPath) == 8 &&
              offsetof(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL, DriverLoaded) == 16 &&
              sizeof(EFI_PLATFORM_DRIVER_OVERRIDE_PROTOCOL) == 24);
