// Driver Binding protocol: how a driver tests, starts and stops itself on a controller.
#pragma once
#include "efi/protocol/device_path.h"

// Connects a driver to controllers. The firmware calls Supported as a probe, calls Start if that
// succeeds, and calls Stop to undo Start.
#define EFI_DRIVER_BINDING_PROTOCOL_GUID \
  EFI_GUID_INIT(0x18a031ab, 0xb443, 0x4d1a, 0xa5, 0xc0, 0x0c, 0x09, 0x26, 0x1e, 0x9f, 0x71)
inline constexpr EFI_GUID gEfiDriverBindingProtocolGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;

struct EFI_DRIVER_BINDING_PROTOCOL {
  // Must leave the controller as it found it, because it can be called many times and on devices
  // that other drivers manage.
  EFI_STATUS(EFIAPI *Supported)(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  EFI_STATUS(EFIAPI *Start)(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  // With NumberOfChildren at 0 the driver releases the controller itself; otherwise only the
  // listed children are destroyed.
  EFI_STATUS(EFIAPI *Stop)(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE ControllerHandle, UINTN NumberOfChildren,
                           EFI_HANDLE *ChildHandleBuffer);
  // Among competing drivers, the higher version is tried first. Four bytes of padding follow.
  UINT32 Version;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, Stop) == 16 && offsetof(EFI_DRIVER_BINDING_PROTOCOL, Version) == 24 &&
              offsetof(EFI_DRIVER_BINDING_PROTOCOL, ImageHandle) == 32 &&
              offsetof(EFI_DRIVER_BINDING_PROTOCOL, DriverBindingHandle) == 40 &&
              sizeof(EFI_DRIVER_BINDING_PROTOCOL) == 48);
