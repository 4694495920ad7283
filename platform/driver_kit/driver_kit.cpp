/*
 * Creates and removes protocol children while keeping the handle database's open records in step
 * with them. A driver first opens a child of the layer below, then installs its own children on
 * top of it, and takes them down in the reverse order. Each setup function undoes its first step
 * when the second fails. No state is kept here; the handles and protocol identifiers passed in
 * must be the same for setup and teardown.
 */
#include "driver_kit.h"

#include "base/globals.h"
#include "base/pool.h"
#include "support/network_services.h"

namespace driver_kit {

EFI_STATUS OpenLowerChild(EFI_HANDLE Controller, EFI_HANDLE Driver, const EFI_GUID &Binding, const EFI_GUID &Protocol,
                          EFI_HANDLE *Child, VOID **Interface) {
  *Child = nullptr;
  EFI_STATUS status = SpawnBindingChild(Controller, Driver, &Binding, Child);
  if (EFI_ERROR(status)) {
    *Child = nullptr;
    return status;
  }
  status = gBS->OpenProtocol(*Child, &Protocol, Interface, Driver, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    RemoveBindingChild(Controller, Driver, &Binding, *Child);
    *Child = nullptr;
  }
  return status;
}

VOID CloseLowerChild(EFI_HANDLE Controller, EFI_HANDLE Driver, const EFI_GUID &Binding, const EFI_GUID &Protocol,
                     EFI_HANDLE Child) {
  if (!Child) return;
  // The open is closed first, so that it does not stand in the way of removing the child.
  gBS->CloseProtocol(Child, &Protocol, Driver, Controller);
  RemoveBindingChild(Controller, Driver, &Binding, Child);
}

EFI_STATUS InstallChild(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface, EFI_HANDLE Lower,
                        const EFI_GUID &LowerProtocol, EFI_HANDLE Driver) {
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(Handle, &Protocol, Interface, nullptr);
  if (EFI_ERROR(status)) return status;
  VOID *lower = nullptr;
  // *Handle is read only now because the install fills it in when it was null.
  status = gBS->OpenProtocol(Lower, &LowerProtocol, &lower, Driver, *Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(status)) gBS->UninstallMultipleProtocolInterfaces(*Handle, &Protocol, Interface, nullptr);
  return status;
}

EFI_STATUS UninstallChild(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface, EFI_HANDLE Lower,
                          const EFI_GUID &LowerProtocol, EFI_HANDLE Driver) {
  // The lower open goes first, so a refused uninstall has to put it back below.
  gBS->CloseProtocol(Lower, &LowerProtocol, Driver, Handle);
  EFI_STATUS status = gBS->UninstallMultipleProtocolInterfaces(Handle, &Protocol, Interface, nullptr);
  if (EFI_ERROR(status)) {
    VOID *lower = nullptr;
    gBS->OpenProtocol(Lower, &LowerProtocol, &lower, Driver, Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  return status;
}

EFI_HANDLE OpeningController(EFI_HANDLE Handle, const EFI_GUID &Protocol, EFI_HANDLE Driver) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *opens = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, const_cast<EFI_GUID *>(&Protocol), &opens, &count)))
    return nullptr;
  EFI_HANDLE controller = nullptr;
  for (UINTN i = 0; i < count; ++i)
    if (opens[i].AgentHandle == Driver && (opens[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER))
      controller = opens[i].ControllerHandle;
  // The firmware allocates this list from the pool and leaves freeing it to the caller.
  FreePool(opens);
  return controller;
}

}  // namespace driver_kit
