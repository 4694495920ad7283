// The IPv4 service binding: children with an EFI_IP4_PROTOCOL each.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "ip4_records.h"

namespace ip4 {

namespace {

// Creates and destroys IPv4 children, each an Ip4Instance whose protocol is installed on the child
// handle and which is linked into the service's Children list. CreateChild installs the protocol,
// then opens the service's Managed Network child on behalf of the new handle, and undoes the
// earlier steps if a later one fails. DestroyChild runs the other way and leaves the instance
// allocated and linked if a step fails, so that it can be called again.
EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Ip4Service *service = ServiceFromBinding(This);
  Ip4Instance *instance = AllocateZeroPoolOf<Ip4Instance>();
  if (!instance) return EFI_OUT_OF_RESOURCES;
  InitInstance(instance, service);
  EFI_STATUS status =
      gBS->InstallMultipleProtocolInterfaces(ChildHandle, &gEfiIp4ProtocolGuid, &instance->Ip4Proto, nullptr);
  if (EFI_ERROR(status)) {
    FreePool(instance);
    return status;
  }
  instance->Handle = *ChildHandle;
  VOID *mnp = nullptr;
  status = gBS->OpenProtocol(service->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, &mnp, service->Image,
                             instance->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(status)) {
    gBS->UninstallMultipleProtocolInterfaces(instance->Handle, &gEfiIp4ProtocolGuid, &instance->Ip4Proto, nullptr);
    FreePool(instance);
    return status;
  }
  // The list and its count change at TPL_CALLBACK, the level DestroyChild also works at.
  TplGuard tpl(TPL_CALLBACK);
  InsertTailList(&service->Children, &instance->Link);
  ++service->NumChildren;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Ip4Service *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiIp4ProtocolGuid, &interface, service->Image, ChildHandle,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_UNSUPPORTED;
  Ip4Instance *instance = InstanceFromProtocol(static_cast<EFI_IP4_PROTOCOL *>(interface));
  // The handle may carry an IPv4 protocol that belongs to another service, so both the signature
  // and the owner must match before anything is changed.
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // Uninstalling the protocol can make the firmware stop drivers that use this child, and they may
  // call back here. The nested call reports success and leaves the work to the outer one.
  if (instance->InDestroy) return EFI_SUCCESS;
  instance->InDestroy = TRUE;
  gBS->CloseProtocol(service->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, service->Image, ChildHandle);
  if (instance->Interface && instance->Interface->ArpHandle)
    gBS->CloseProtocol(instance->Interface->ArpHandle, &gEfiArpProtocolGuid, service->Image, ChildHandle);
  EFI_STATUS status =
      gBS->UninstallMultipleProtocolInterfaces(ChildHandle, &gEfiIp4ProtocolGuid, &instance->Ip4Proto, nullptr);
  if (EFI_ERROR(status)) {
    VOID *mnp = nullptr;
    // The protocol is still installed, so the Managed Network open closed above is made again for
    // the surviving child.
    gBS->OpenProtocol(service->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, &mnp, service->Image, ChildHandle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    instance->InDestroy = FALSE;
    return status;
  }
  status = CleanInstance(instance);
  if (EFI_ERROR(status)) {
    gBS->InstallMultipleProtocolInterfaces(&ChildHandle, &gEfiIp4ProtocolGuid, &instance->Ip4Proto, nullptr);
    // A later call may try again.
    instance->InDestroy = FALSE;
    return status;
  }
  RemoveEntryList(&instance->Link);
  --service->NumChildren;
  // Clearing the signature before the memory is freed keeps the old record from passing the check
  // above by its leftover contents.
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

}  // namespace

VOID InitServiceBinding(Ip4Service *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

}  // namespace ip4
