// The driver's entry: load and check both database images, publish the four protocols on
// a new handle, and watch for the variable-lock service. Either everything is in place
// when the entry returns success, or nothing is.
#include "base/globals.h"
#include "config_database.h"
#include "database_sources.h"
#include "protocol_instances.h"
#include "variable_locks.h"

namespace knobstore {

namespace {

// Null before the first install, which makes the firmware create a handle; the second install then
// adds to that same handle.
EFI_HANDLE gDatabaseHandle;
EFI_EVENT gVariableLockEvent;

const EFI_GUID gPcdTokenProtocolGuid = PCD_TOKEN_PROTOCOL_GUID;
const EFI_GUID gEfiPcdProtocolGuid = EFI_PCD_PROTOCOL_GUID;
const EFI_GUID gGetPcdInfoProtocolGuid = GET_PCD_INFO_PROTOCOL_GUID;
const EFI_GUID gEfiGetPcdInfoProtocolGuid = EFI_GET_PCD_INFO_PROTOCOL_GUID;
const EFI_GUID gReadOnlyVariableRequestGuid = READ_ONLY_VARIABLE_REQUEST_GUID;

// Each call installs both of its pairs or neither, so a failure of the second call leaves just the
// first two protocols to take back. The handle is then cleared because removing its last protocol
// destroys it.
EFI_STATUS InstallProtocols() {
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(&gDatabaseHandle, &gPcdTokenProtocolGuid,
                                                             &gPcdTokenProtocol, &gEfiPcdProtocolGuid,
                                                             &gEfiPcdProtocol, nullptr);
  if (EFI_ERROR(status)) return status;
  status = gBS->InstallMultipleProtocolInterfaces(&gDatabaseHandle, &gGetPcdInfoProtocolGuid, &gGetPcdInfoProtocol,
                                                  &gEfiGetPcdInfoProtocolGuid, &gEfiGetPcdInfoProtocol, nullptr);
  if (EFI_ERROR(status)) {
    gBS->UninstallMultipleProtocolInterfaces(gDatabaseHandle, &gPcdTokenProtocolGuid, &gPcdTokenProtocol,
                                             &gEfiPcdProtocolGuid, &gEfiPcdProtocol, nullptr);
    gDatabaseHandle = nullptr;
  }
  return status;
}

// Undoes a successful InstallProtocols, in reverse order.
VOID UninstallProtocols() {
  gBS->UninstallMultipleProtocolInterfaces(gDatabaseHandle, &gGetPcdInfoProtocolGuid, &gGetPcdInfoProtocol,
                                           &gEfiGetPcdInfoProtocolGuid, &gEfiGetPcdInfoProtocol, nullptr);
  gBS->UninstallMultipleProtocolInterfaces(gDatabaseHandle, &gPcdTokenProtocolGuid, &gPcdTokenProtocol,
                                           &gEfiPcdProtocolGuid, &gEfiPcdProtocol, nullptr);
  gDatabaseHandle = nullptr;
}

// Runs OnVariableLockProtocol now and whenever the lock service is installed later.
EFI_STATUS WatchVariableLockProtocol() {
  EFI_STATUS status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnVariableLockProtocol, nullptr, &gVariableLockEvent);
  if (EFI_ERROR(status)) return status;
  VOID *registration = nullptr;
  // Registered before the signal below, so a lock service installed between the two steps is not
  // missed.
  status = gBS->RegisterProtocolNotify(&gReadOnlyVariableRequestGuid, gVariableLockEvent, &registration);
  if (EFI_ERROR(status)) {
    // Without a registration the event would never fire for a new service, so it is closed rather
    // than left behind.
    gBS->CloseEvent(gVariableLockEvent);
    gVariableLockEvent = nullptr;
    return status;
  }
  // The notification reports only later installs; this signal covers a service that is already
  // present.
  gBS->SignalEvent(gVariableLockEvent);
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace knobstore

// The order matters: the database is prepared before the protocols are installed, because other
// drivers can call them from that moment on. A failure after preparation is undone backwards, with
// the protocols removed before the database they answer from is released.
extern "C" EFI_STATUS EFIAPI ConfigDatabaseEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  using namespace knobstore;
  VOID *hobList = FindHobList();
  UINT8 *dxe = nullptr;
  EFI_STATUS status = LoadDxeDatabase(ImageHandle, &dxe);
  if (EFI_ERROR(status)) return status;
  UINT8 *pei = nullptr;
  UINTN peiSize = 0;
  // A missing PEI image is no error: preparation then gets a null pointer and size 0. A missing
  // DXE image, in contrast, ends the entry above.
  if (!FindPeiDatabase(hobList, &pei, &peiSize)) pei = nullptr;
  status = PrepareConfigDatabase(dxe, pei, peiSize);
  if (EFI_ERROR(status)) return status;
  status = InstallProtocols();
  if (!EFI_ERROR(status)) {
    status = WatchVariableLockProtocol();
    if (EFI_ERROR(status)) UninstallProtocols();
  }
  if (EFI_ERROR(status)) ReleaseConfigDatabase();
  return status;
}
