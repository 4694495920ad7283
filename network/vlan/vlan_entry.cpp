// Tagwell's entry: the form's store, the HII services, the shared unload routine and the
// driver binding on the image handle.
#include "base/globals.h"
#include "efi/protocol/loaded_image.h"
#include "forms/form_store.h"
#include "network/nic_helpers.h"
#include "support/hii.h"
#include "vlan_private.h"

namespace {

// Prepares the image as a driver: the HII services must be found first, then the form store is
// described, the unload routine set and the binding installed. The binding has static storage
// because the installed protocol keeps pointing to it after the entry returns.
EFI_DRIVER_BINDING_PROTOCOL gBinding;

EFI_STATUS EFIAPI UnloadTagwell(EFI_HANDLE ImageHandle) { return UnloadNetworkDriver(ImageHandle); }

}  // namespace

extern "C" EFI_STATUS EFIAPI TagwellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  EFI_STATUS status = LocateHiiServices();
  if (EFI_ERROR(status)) return status;
  gFormStore = {vlan::gVlanFormSetGuid, u"VlanNvData", vlan::kVarStoreId};
  VOID *interface = nullptr;
  status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, &interface);
  if (EFI_ERROR(status)) return status;
  static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface)->Unload = UnloadTagwell;
  // Both handle fields are the image's own, so the binding is installed on the image handle.
  gBinding = {vlan::VlanSupported, vlan::VlanStart, vlan::VlanStop, 0x0A, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &gBinding, nullptr);
}
