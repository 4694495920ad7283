// Test driver for the shell's load command: it makes its own controller at its entry and
// starts on it when it is connected.
#include "base/globals.h"
#include "efi/protocol/driver_binding.h"
#include "file_commands_driver.h"

namespace {

// Publishes one controller handle and a driver binding that accepts that handle alone. The entry
// puts Loaded on a new handle, then Binding on the image handle; a later connect passes through
// Supported to Start, which adds Started, and Stop takes it off again. The protocol records are
// globals because the handle database keeps pointers to them after the entry returns.
EFI_GUID LoadedGuid = TEST_LOADED_CONTROLLER_PROTOCOL_GUID;
EFI_GUID StartedGuid = TEST_STARTED_CONTROLLER_PROTOCOL_GUID;
EFI_GUID DriverBindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;

TEST_LOADED_CONTROLLER_PROTOCOL Loaded;
TEST_STARTED_CONTROLLER_PROTOCOL Started;
EFI_HANDLE Controller;
EFI_DRIVER_BINDING_PROTOCOL Binding;

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  if (ControllerHandle != Controller) return EFI_UNSUPPORTED;
  VOID *started = nullptr;
  // The installed protocol is itself the started flag, so a second connect gets
  // EFI_ALREADY_STARTED until Stop removes it.
  if (!EFI_ERROR(gBS->HandleProtocol(ControllerHandle, &StartedGuid, &started))) return EFI_ALREADY_STARTED;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  ++Started.Starts;
  EFI_HANDLE handle = ControllerHandle;
  return gBS->InstallProtocolInterface(&handle, &StartedGuid, EFI_NATIVE_INTERFACE, &Started);
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE ControllerHandle, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  return gBS->UninstallProtocolInterface(ControllerHandle, &StartedGuid, &Started);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI FileCommandsTestDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ++Loaded.Loads;
  // Controller is still null here, so the boot service creates a new handle and stores it there,
  // where Supported later compares against it.
  EFI_STATUS status = gBS->InstallProtocolInterface(&Controller, &LoadedGuid, EFI_NATIVE_INTERFACE, &Loaded);
  if (EFI_ERROR(status)) return status;
  Binding = {Supported, Start, Stop, 0x10, ImageHandle, ImageHandle};
  EFI_HANDLE handle = ImageHandle;
  status = gBS->InstallProtocolInterface(&handle, &DriverBindingGuid, EFI_NATIVE_INTERFACE, &Binding);
  // A driver that does not stay takes its controller with it.
  if (EFI_ERROR(status)) gBS->UninstallProtocolInterface(Controller, &LoadedGuid, &Loaded);
  return status;
}
