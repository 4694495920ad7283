// Creating and destroying children through a controller's service binding.
#include "base/globals.h"
#include "efi/protocol/service_binding.h"
#include "support/network_services.h"

namespace {

// Only looked up: GET_PROTOCOL opens need no close.
EFI_STATUS FindServiceBinding(EFI_HANDLE Controller, EFI_HANDLE Image, const EFI_GUID *ServiceBindingGuid,
                              EFI_SERVICE_BINDING_PROTOCOL **Binding) {
  // Checked before the call because gBS itself is dereferenced to make it.
  if (!ServiceBindingGuid || !gBS) return EFI_INVALID_PARAMETER;
  VOID *interface = nullptr;
  // Image is passed as the agent and Controller as the controller handle of the open.
  EFI_STATUS status = gBS->OpenProtocol(Controller, ServiceBindingGuid, &interface, Image, Controller,
                                        EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  // *Binding is left unwritten on this path, so callers must test the status before using it.
  if (EFI_ERROR(status)) return status;
  *Binding = static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface);
  return EFI_SUCCESS;
}

}  // namespace

// Rejects a NULL ChildHandle before any lookup, then passes the pointer straight to CreateChild. A
// failed lookup returns its own status and leaves *ChildHandle as it was.
EFI_STATUS SpawnBindingChild(EFI_HANDLE Controller, EFI_HANDLE Image, const EFI_GUID *ServiceBindingGuid,
                             EFI_HANDLE *ChildHandle) {
  if (!ChildHandle) return EFI_INVALID_PARAMETER;
  EFI_SERVICE_BINDING_PROTOCOL *binding = nullptr;
  EFI_STATUS status = FindServiceBinding(Controller, Image, ServiceBindingGuid, &binding);
  if (EFI_ERROR(status)) return status;
  return binding->CreateChild(binding, ChildHandle);
}

// Looks the binding up afresh, so nothing has to be kept from SpawnBindingChild except the child
// handle. ChildHandle is not checked here; DestroyChild's status is returned unchanged.
EFI_STATUS RemoveBindingChild(EFI_HANDLE Controller, EFI_HANDLE Image, const EFI_GUID *ServiceBindingGuid,
                              EFI_HANDLE ChildHandle) {
  EFI_SERVICE_BINDING_PROTOCOL *binding = nullptr;
  EFI_STATUS status = FindServiceBinding(Controller, Image, ServiceBindingGuid, &binding);
  if (EFI_ERROR(status)) return status;
  return binding->DestroyChild(binding, ChildHandle);
}
