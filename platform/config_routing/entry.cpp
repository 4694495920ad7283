// The driver's entry: one Config Routing service per platform, on a new handle.
#include "base/globals.h"
#include "config_routing.h"

extern "C" EFI_STATUS EFIAPI ConfigRoutingEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  VOID *existing = nullptr;
  if (gBS->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, &existing) == EFI_SUCCESS)
    return EFI_ALREADY_STARTED;
  EFI_HANDLE handle = nullptr;
  return gBS->InstallMultipleProtocolInterfaces(&handle, &gEfiHiiConfigRoutingProtocolGuid, &config::gConfigRouting,
                                                nullptr);
}
