// Shows the VLAN form set through the platform's form browser, as a device manager would:
// every package list is offered and the browser picks the form set by its GUID.
#include "base/globals.h"
#include "base/pool.h"
#include "efi/protocol/form_browser2.h"
#include "forms/form_sets.h"
#include "support/hii.h"
#include "vlan_private.h"

extern "C" EFI_STATUS EFIAPI VlanFormProbeMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  EFI_STATUS status = LocateHiiServices();
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  status = gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  auto *browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(interface);
  EFI_HII_HANDLE *handles = ListHiiHandles();
  if (!handles) return EFI_NOT_FOUND;
  UINTN count = 0;
  while (handles[count]) ++count;
  EFI_BROWSER_ACTION_REQUEST request = 0;
  status = browser->SendForm(browser, handles, count, &vlan::gVlanFormSetGuid, 0, nullptr, &request);
  FreePool(handles);
  return status;
}
