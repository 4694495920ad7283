// The driver: entry and unload, the binding to controllers with Managed Network and ARP
// service bindings, the service record's life and its one-second timer.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/loaded_image.h"
#include "ip4_records.h"
#include "network/deferred_calls.h"
#include "network/nic_helpers.h"
#include "support/network_services.h"

namespace ip4 {

namespace {

// OnTimer's decrements count in these ticks, so the lives and delays it ages are measured in
// seconds.
constexpr UINT64 kOneSecond = 10000000;  // 100 ns units

EFI_DRIVER_BINDING_PROTOCOL gBinding;

// The counter starts from the clock, so that identifications differ across boots.
VOID SeedIdentification() {
  EFI_TIME time{};
  gRT->GetTime(&time, nullptr);
  UINT32 seed = (static_cast<UINT32>(time.Hour) << 24 | static_cast<UINT32>(time.Day) << 16 |
                 static_cast<UINT32>(time.Minute) << 8 | time.Second) ^
                time.Nanosecond ^ (static_cast<UINT32>(time.Year) << 7);
  UINT64 count = 0;
  gBS->GetNextMonotonicCount(&count);
  seed += static_cast<UINT32>(count);
  // The remainder changes just one 32-bit value, 0xFFFFFFFF, which becomes 0.
  UINT64 value = (static_cast<UINT64>(static_cast<UINT32>(seed * 1103515245u + 12345u))) % 0xFFFFFFFFull;
  gIdentification = static_cast<UINT16>(value);
}

// Runs at TPL_CALLBACK, the level Stop and Receive raise to, so a tick cannot break into their
// work on the service's lists. It ages pending fragments first, then each instance's queued
// packets and transmits, then the IGMP timers.
VOID EFIAPI OnTimer(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<Ip4Service *>(Context);
  AgeReassembly(service);
  for (Ip4Instance &instance : Children(&service->Children)) {
    AgeReceived(&instance);
    AgeTransmits(&instance);
  }
  IgmpTick(service);
  EFI_SIMPLE_NETWORK_MODE mode{};
  EFI_STATUS status = service->Mnp->GetModeData(service->Mnp, nullptr, &mode);
  // EFI_NOT_STARTED is let through because Managed Network still fills in the mode data with that
  // status. After other errors the last known media state stands.
  if (!EFI_ERROR(status) || status == EFI_NOT_STARTED) service->MediaPresent = mode.MediaPresent;
  // Dispatched last, so that calls queued by the steps above run within the same tick.
  DispatchDeferredCalls();
}

// Works on a half-built service: without a child handle there is nothing to undo, and without Mnp
// the protocol was not opened, so the close is left out. The close comes before the child is
// destroyed, as the child's handle must still exist for it. Clearing both fields makes a second
// call harmless.
VOID CloseMnpChild(Ip4Service *Service) {
  if (!Service->MnpChildHandle) return;
  if (Service->Mnp)
    gBS->CloseProtocol(Service->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, Service->Image,
                       Service->Controller);
  RemoveBindingChild(Service->Controller, Service->Image, &gEfiManagedNetworkServiceBindingProtocolGuid,
                     Service->MnpChildHandle);
  Service->MnpChildHandle = nullptr;
  Service->Mnp = nullptr;
}

// Everything the service holds, in the reverse order of Start.
EFI_STATUS CleanService(Ip4Service *Service) {
  // AcceptFrame tests this state: a frame arriving during the teardown is freed and no new receive
  // is started.
  Service->State = kDestroying;
  if (Service->Timer) {
    // The timer goes first because OnTimer walks the lists and uses the Mnp pointer that the
    // following steps take away.
    gBS->SetTimer(Service->Timer, TimerCancel, 0);
    gBS->CloseEvent(Service->Timer);
    Service->Timer = nullptr;
  }
  if (Service->DefaultInterface) {
    EFI_STATUS status = ReleaseInterface(Service->DefaultInterface, nullptr);
    if (EFI_ERROR(status)) return status;
    Service->DefaultInterface = nullptr;
  }
  ReleaseRouteTable(Service->DefaultRouteTable);
  Service->DefaultRouteTable = nullptr;
  DropReassembly(Service);
  // The receive filters are removed while the group records still hold the MAC addresses and the
  // Managed Network child is still open. Hence this loop comes before FreeServiceGroups and
  // CloseMnpChild.
  if (Service->Mnp) {
    for (IgmpGroup &group : Groups(&Service->Groups)) Service->Mnp->Groups(Service->Mnp, FALSE, &group.Mac);
  }
  FreeServiceGroups(Service);
  CloseMnpChild(Service);
  FreePool(Service->MacString);
  Service->MacString = nullptr;
  return EFI_SUCCESS;
}

VOID FreeService(Ip4Service *Service) {
  CleanService(Service);
  Service->Signature = 0;
  FreePool(Service);
}

// Gets from the controller handle back to the service record that contains the installed binding.
// GET_PROTOCOL needs no matching close. The signature is cleared before a record is freed, so a
// mismatch gives null instead of a service.
Ip4Service *ServiceOfController(EFI_HANDLE Controller) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiIp4ServiceBindingProtocolGuid, &interface, gBinding.DriverBindingHandle,
                                  Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  Ip4Service *service = ServiceFromBinding(static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface));
  return service->Signature == kServiceSignature ? service : nullptr;
}

// TEST_PROTOCOL only asks whether the protocol is present, so there is nothing to close
// afterwards. Both service bindings must be there; the first one missing decides the status
// returned.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  const EFI_GUID *needed[] = {&gEfiManagedNetworkServiceBindingProtocolGuid, &gEfiArpServiceBindingProtocolGuid};
  for (const EFI_GUID *guid : needed) {
    EFI_STATUS status = gBS->OpenProtocol(Controller, guid, nullptr, This->DriverBindingHandle, Controller,
                                          EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

// Builds the record in steps that depend on one another and returns at the first failure without
// undoing anything. Created is set before the first step that can fail after the allocation, so
// Start can hand the partial record to FreeService. If the allocation itself fails, Created is
// left untouched and Start's pointer stays null.
EFI_STATUS CreateService(EFI_HANDLE Controller, EFI_HANDLE Image, Ip4Service **Created) {
  Ip4Service *service = AllocateZeroPoolOf<Ip4Service>();
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  InitServiceBinding(service);
  service->State = kUnstarted;
  // The list heads are set up ahead of any step that can fail, because the cleanup walks these
  // lists even when nothing was put on them.
  InitializeListHead(&service->Children);
  InitializeListHead(&service->Interfaces);
  InitializeListHead(&service->Groups);
  for (LIST_ENTRY &bucket : service->Assemble) InitializeListHead(&bucket);
  service->Image = Image;
  service->Controller = Controller;
  // Media counts as present until the first tick of OnTimer asks the network.
  service->MediaPresent = TRUE;
  EFI_MANAGED_NETWORK_CONFIG_DATA &mnp = service->MnpConfigData;
  // The EtherType of IPv4, so the Managed Network child passes up IPv4 frames and leaves ARP to
  // others.
  mnp.ProtocolTypeFilter = 0x0800;
  mnp.EnableUnicastReceive = TRUE;
  mnp.EnableMulticastReceive = TRUE;
  mnp.EnableBroadcastReceive = TRUE;
  mnp.FlushQueuesOnReset = TRUE;
  *Created = service;

  // Only created here. Start arms it once receiving works, so no tick sees a half-built service.
  EFI_STATUS status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnTimer, service, &service->Timer);
  if (EFI_ERROR(status)) return status;
  service->DefaultRouteTable = CreateRouteTable();
  if (!service->DefaultRouteTable) return EFI_OUT_OF_RESOURCES;
  status = SpawnBindingChild(Controller, Image, &gEfiManagedNetworkServiceBindingProtocolGuid,
                             &service->MnpChildHandle);
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  status = gBS->OpenProtocol(service->MnpChildHandle, &gEfiManagedNetworkProtocolGuid, &interface, Image, Controller,
                             EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  service->Mnp = static_cast<EFI_MANAGED_NETWORK_PROTOCOL *>(interface);
  // The child has to be configured before JoinAllSystems, which asks it to map a multicast address
  // and to set a receive filter.
  status = service->Mnp->Configure(service->Mnp, &service->MnpConfigData);
  if (EFI_ERROR(status)) return status;
  status = service->Mnp->GetModeData(service->Mnp, nullptr, &service->SnpMode);
  if (EFI_ERROR(status)) return status;
  status = JoinAllSystems(service);
  if (EFI_ERROR(status)) return status;
  status = BuildMacText(Controller, &service->MacString);
  if (EFI_ERROR(status)) return status;
  service->DefaultInterface = CreateInterface(service->Mnp, Controller, Image);
  if (!service->DefaultInterface) return EFI_OUT_OF_RESOURCES;
  InsertTailList(&service->Interfaces, &service->DefaultInterface->Link);
  // Room for the base header, and for the tag on a VLAN.
  service->MaxPacketSize = service->SnpMode.MaxPacketSize - kMinHeaderLength;
  if (GetVlanIdOfHandle(Controller) != 0) service->MaxPacketSize -= 4;
  service->OldMaxPacketSize = service->MaxPacketSize;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  // The service binding installed further down doubles as the mark that this controller is already
  // managed.
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiIp4ServiceBindingProtocolGuid, nullptr, This->DriverBindingHandle,
                                   Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  Ip4Service *service = nullptr;
  EFI_STATUS status = CreateService(Controller, This->DriverBindingHandle, &service);
  if (EFI_ERROR(status)) {
    // A null service means that the allocation failed and there is nothing to release.
    if (service) FreeService(service);
    return status;
  }
  // From here on others can find the service and create children, so a later failure must
  // uninstall the binding before the record is freed.
  status = gBS->InstallMultipleProtocolInterfaces(&Controller, &gEfiIp4ServiceBindingProtocolGuid,
                                                  &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) {
    FreeService(service);
    return status;
  }
  status = StartReceiving(service->DefaultInterface, AcceptFrame, service);
  // This status means a receive request is already outstanding on the interface, which is the
  // state wanted here.
  if (status == EFI_ALREADY_STARTED) status = EFI_SUCCESS;
  if (!EFI_ERROR(status)) status = gBS->SetTimer(service->Timer, TimerPeriodic, kOneSecond);
  if (EFI_ERROR(status)) {
    gBS->UninstallMultipleProtocolInterfaces(Controller, &gEfiIp4ServiceBindingProtocolGuid, &service->ServiceBinding,
                                             nullptr);
    FreeService(service);
    return status;
  }
  // The identification counter is one global for all controllers, so each successful Start seeds
  // it anew.
  SeedIdentification();
  return EFI_SUCCESS;
}

// Destroys the children in Buffer. A destroy may take other entries with it, so the walk
// starts again from the head after each one that left, until a walk changes nothing.
VOID DestroyListedChildren(Ip4Service *Service, UINTN Count, EFI_HANDLE *Buffer) {
  for (BOOLEAN changed = TRUE; changed;) {
    changed = FALSE;
    for (Ip4Instance &instance : Children(&Service->Children)) {
      BOOLEAN listed = FALSE;
      for (UINTN i = 0; i < Count && !listed; ++i) listed = Buffer[i] == instance.Handle;
      if (!listed || instance.InDestroy) continue;
      // Progress is judged by the child count and not by the status. A destroy that leaves the
      // count alone does not restart the walk, so a child that refuses to go cannot keep the loop
      // running.
      INTN before = Service->NumChildren;
      Service->ServiceBinding.DestroyChild(&Service->ServiceBinding, instance.Handle);
      if (Service->NumChildren != before) {
        changed = TRUE;
        // The iterator may now stand on a freed neighbour, so the walk is abandoned. With A and C
        // listed among A, B and C, the first walk removes A, the second passes B and removes C,
        // and the third finds nothing and ends the loop.
        break;
      }
    }
  }
}

// Handles three kinds of call: destroying listed children, losing the default interface's ARP
// child, and taking the whole service down. Controller may be a child handle, so the network
// handle is looked up first, through Managed Network and then through ARP.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  EFI_HANDLE nic = FindNicHandle(Controller, &gEfiManagedNetworkProtocolGuid);
  if (!nic) nic = FindNicHandle(Controller, &gEfiArpProtocolGuid);
  if (!nic) return EFI_SUCCESS;
  Ip4Service *service = ServiceOfController(nic);
  if (!service) return EFI_DEVICE_ERROR;
  // Holds off OnTimer, which runs at this level, while lists and interfaces are taken apart.
  TplGuard tpl(TPL_CALLBACK);
  // A call with children destroys just those and leaves the service in place.
  if (NumberOfChildren != 0) {
    DestroyListedChildren(service, NumberOfChildren, ChildHandleBuffer);
    DispatchDeferredCalls();
    return EFI_SUCCESS;
  }
  if (service->DefaultInterface && Controller == service->DefaultInterface->ArpHandle) {
    // The default address's ARP child is going: the service goes on unconfigured.
    ReleaseInterface(service->DefaultInterface, nullptr);
    service->DefaultInterface = nullptr;
    // The route table is replaced together with the interface, so routes of the lost configuration
    // do not outlive it.
    ReleaseRouteTable(service->DefaultRouteTable);
    service->DefaultRouteTable = CreateRouteTable();
    Ip4Interface *fresh = CreateInterface(service->Mnp, service->Controller, service->Image);
    if (!fresh || !service->DefaultRouteTable) {
      // Without a default interface nothing can be received; the controller is left to
      // be stopped as a whole.
      if (fresh) FreePool(fresh);
      return EFI_DEVICE_ERROR;
    }
    service->DefaultInterface = fresh;
    InsertHeadList(&service->Interfaces, &fresh->Link);
    // Receiving was tied to the released interface, so it is started again on the new one.
    StartReceiving(fresh, AcceptFrame, service);
    service->State = kUnstarted;
    return EFI_SUCCESS;
  }
  if (!IsListEmpty(&service->Children)) return EFI_SUCCESS;
  UINT32 state = service->State;
  EFI_STATUS status = CleanService(service);
  if (EFI_ERROR(status)) {
    service->State = state;
    return status;
  }
  gBS->UninstallMultipleProtocolInterfaces(nic, &gEfiIp4ServiceBindingProtocolGuid, &service->ServiceBinding, nullptr);
  // Cleared before the free, for the check in ServiceOfController.
  service->Signature = 0;
  FreePool(service);
  DispatchDeferredCalls();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  EFI_STATUS status = UnloadNetworkDriver(ImageHandle);
  if (EFI_ERROR(status)) return status;
  // Released only after the unload succeeded: a driver that stays loaded still dispatches through
  // it from its timer and receive path.
  ReleaseDeferredCalls();
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace ip4

// The deferred-call service is found before the binding is installed, because Start may run as
// soon as the binding is visible and its timer and receive paths dispatch through that service. If
// the install fails, the service is released again.
extern "C" EFI_STATUS EFIAPI RoutelleEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS status = LocateDeferredCalls();
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, &interface);
  if (EFI_ERROR(status)) return status;
  static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface)->Unload = ip4::Unload;
  ip4::gBinding = {ip4::Supported, ip4::Start, ip4::Stop, 0x0A, ImageHandle, ImageHandle};
  status = gBS->InstallMultipleProtocolInterfaces(&ip4::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                  &ip4::gBinding, nullptr);
  if (EFI_ERROR(status)) ReleaseDeferredCalls();
  return status;
}
