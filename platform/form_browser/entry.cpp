// The driver's entry: one form browser per platform, on a new handle.
#include "base/globals.h"
#include "form_browser.h"
#include "support/hii.h"

extern "C" EFI_STATUS EFIAPI FormBrowserEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  VOID *existing = nullptr;
  if (gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &existing) == EFI_SUCCESS)
    return EFI_ALREADY_STARTED;
  // Forms come from the HII database; without it there is nothing to show.
  if (EFI_ERROR(LocateHiiServices())) return EFI_NOT_FOUND;
  EFI_HANDLE handle = nullptr;
  return gBS->InstallMultipleProtocolInterfaces(&handle, &gEfiFormBrowser2ProtocolGuid, &browser::gFormBrowser,
                                                nullptr);
}
