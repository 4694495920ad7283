// The image-unload routine of the network drivers.
#include "base/globals.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "network/nic_helpers.h"

namespace {

// Takes a driver image's bindings out of the system so that the image can be unloaded. For each
// driver binding that belongs to the image, UnloadNetworkDriver disconnects the driver from every
// handle, asks StillManaging whether any BY_DRIVER open remains, and only then uninstalls the
// binding and its component names. The first binding that cannot be removed ends the work and its
// error is returned.
EFI_STATUS DisconnectEverything(EFI_HANDLE DriverHandle) {
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  EFI_STATUS status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return status;
  EFI_STATUS result = EFI_SUCCESS;
  // The handles are a snapshot, and disconnecting one controller may destroy child handles further
  // along. Such a handle answers EFI_INVALID_PARAMETER, which is passed over like a handle that
  // was never managed. Other errors do not stop the loop; the first is kept.
  for (UINTN i = 0; i < count; ++i) {
    status = gBS->DisconnectController(handles[i], DriverHandle, nullptr);
    // A handle this driver never managed answers that it has nothing to stop.
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND && status != EFI_INVALID_PARAMETER && !EFI_ERROR(result))
      result = status;
  }
  gBS->FreePool(handles);
  return result;
}

// The still-managed controllers, counted as those whose driver-binding opens name
// this handle as agent.
BOOLEAN StillManaging(EFI_HANDLE DriverHandle) {
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) return FALSE;
  BOOLEAN managing = FALSE;
  // The search goes through every protocol on every handle, because the open records are kept per
  // handle and protocol. The managing flag ends the outer loops at the first match, while the
  // buffers of the current round are still freed.
  for (UINTN i = 0; i < count && !managing; ++i) {
    EFI_GUID **protocols = nullptr;
    UINTN protocol_count = 0;
    if (EFI_ERROR(gBS->ProtocolsPerHandle(handles[i], &protocols, &protocol_count))) continue;
    for (UINTN p = 0; p < protocol_count && !managing; ++p) {
      EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
      UINTN entry_count = 0;
      if (EFI_ERROR(gBS->OpenProtocolInformation(handles[i], protocols[p], &entries, &entry_count))) continue;
      for (UINTN e = 0; e < entry_count; ++e)
        if (entries[e].AgentHandle == DriverHandle && (entries[e].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0)
          managing = TRUE;
      gBS->FreePool(entries);
    }
    gBS->FreePool(protocols);
  }
  gBS->FreePool(handles);
  return managing;
}

}  // namespace

EFI_STATUS UnloadNetworkDriver(EFI_HANDLE ImageHandle) {
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDriverBindingProtocolGuid, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return status;
  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN i = 0; i < count && !EFI_ERROR(result); ++i) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiDriverBindingProtocolGuid, &interface))) continue;
    auto *binding = static_cast<EFI_DRIVER_BINDING_PROTOCOL *>(interface);
    // The firmware lists the bindings of all drivers; those of other images are left alone.
    if (binding->ImageHandle != ImageHandle) continue;
    EFI_STATUS disconnected = DisconnectEverything(binding->DriverBindingHandle);
    // A binding that still manages a controller must stay: its code is still in use.
    if (StillManaging(binding->DriverBindingHandle)) {
      // A disconnect error counts only when a controller is still managed. If the disconnect
      // reported success yet an open remains, EFI_DEVICE_ERROR stands in, so the caller never sees
      // success here.
      result = EFI_ERROR(disconnected) ? disconnected : EFI_DEVICE_ERROR;
      break;
    }
    status = gBS->UninstallMultipleProtocolInterfaces(handles[i], &gEfiDriverBindingProtocolGuid, binding, nullptr);
    if (EFI_ERROR(status)) {
      result = status;
      break;
    }
    const EFI_GUID *names[] = {&gEfiComponentNameProtocolGuid, &gEfiComponentName2ProtocolGuid};
    for (const EFI_GUID *guid : names) {
      // Uninstalling needs the exact interface pointer, so it is looked up first; a binding
      // without that name protocol is skipped.
      VOID *name = nullptr;
      if (!EFI_ERROR(gBS->HandleProtocol(handles[i], guid, &name)))
        gBS->UninstallMultipleProtocolInterfaces(handles[i], guid, name, nullptr);
    }
  }
  gBS->FreePool(handles);
  return result;
}
