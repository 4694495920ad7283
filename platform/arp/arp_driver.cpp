// The driver: its binding to controllers with a Managed Network service binding, the
// service's own MNP child, its receive loop and its timer.
#include "arp.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/protocol/driver_binding.h"

namespace arp {

namespace {

// Runs one ARP service per controller on top of an MNP child made through the controller's Managed
// Network service binding. Start builds the service and publishes its service binding as the last
// fallible step. Packets then come in through RxToken to ReceiveDone, which hands them to
// ProcessArpPacket and queues the same token again. TimerTick advances the clock that expiries are
// measured against and restarts a receive that is not outstanding. Stop destroys the children,
// withdraws the binding and only then lets FreeService take the rest apart.
EFI_DRIVER_BINDING_PROTOCOL gBinding;

// Receiving records whether MNP accepted the token. If Receive fails it stays FALSE, and TimerTick
// tries again on the next tick, so a passing failure does not end reception.
VOID QueueReceive(ArpService *Service) {
  if (Service->Stopping) return;
  Service->RxToken.Status = EFI_NOT_READY;
  Service->RxToken.Packet.RxData = nullptr;
  Service->Receiving = !EFI_ERROR(Service->Mnp->Receive(Service->Mnp, &Service->RxToken));
}

VOID EFIAPI ReceiveDone(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<ArpService *>(Context);
  service->Receiving = FALSE;
  EFI_MANAGED_NETWORK_RECEIVE_DATA *data = service->RxToken.Packet.RxData;
  // The packet memory belongs to MNP until RecycleEvent is signalled, so processing must be
  // finished by then and no pointer into the packet may be kept.
  if (service->RxToken.Status == EFI_SUCCESS && data) {
    ProcessArpPacket(service, static_cast<const UINT8 *>(data->PacketData), data->DataLength);
    gBS->SignalEvent(data->RecycleEvent);
  }
  // An aborted token comes from Cancel and must not go straight back to MNP. After other errors
  // the token is queued again.
  if (service->RxToken.Status != EFI_ABORTED) QueueReceive(service);
}

VOID EFIAPI TimerTick(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<ArpService *>(Context);
  // The clock moves before AgeService runs, so ageing sees the current time. Expiries are
  // therefore noticed with a resolution of one kTick.
  service->Clock += kTick;
  AgeService(service);
  if (!service->Receiving) QueueReceive(service);
}

// The service on Controller: the controller itself carries our service binding, or it is
// our MNP child and the controller is the one we opened it for.
ArpService *ServiceOf(EFI_HANDLE Handle, EFI_HANDLE DriverHandle) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiArpServiceBindingProtocolGuid, &interface, DriverHandle, Handle,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    ArpService *service = ServiceFromBinding(static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface));
    // The GUID alone does not tell whose binding this is, so the signature decides.
    return service->Signature == kServiceSignature ? service : nullptr;
  }
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *opens = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, const_cast<EFI_GUID *>(&gEfiManagedNetworkProtocolGuid), &opens,
                                             &count)))
    return nullptr;
  EFI_HANDLE controller = nullptr;
  // Only the BY_DRIVER open made by Start names the controller. CreateChild also opens the MNP
  // child, as BY_CHILD_CONTROLLER, and those entries name ARP child handles instead.
  for (UINTN i = 0; i < count; ++i)
    if (opens[i].AgentHandle == DriverHandle && (opens[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER))
      controller = opens[i].ControllerHandle;
  FreePool(opens);
  // The second lookup starts from the real controller, which carries the binding. Refusing the
  // same handle keeps the recursion from looping on itself.
  return controller && controller != Handle ? ServiceOf(controller, DriverHandle) : nullptr;
}

// Also unwinds a service that Start has only half built: the zeroed allocation leaves fields null
// until their step succeeds, and the tests below skip what was not acquired. A published service
// binding must be uninstalled before this call.
VOID FreeService(ArpService *Service) {
  if (Service->Timer) gBS->CloseEvent(Service->Timer);
  if (Service->Mnp) {
    // Stopping comes before Cancel, because the cancelled token can complete into ReceiveDone, and
    // QueueReceive then has to refuse it.
    Service->Stopping = TRUE;
    Service->Mnp->Cancel(Service->Mnp, nullptr);
    Service->Mnp->Configure(Service->Mnp, nullptr);
    gBS->CloseProtocol(Service->MnpChild, &gEfiManagedNetworkProtocolGuid, Service->DriverHandle,
                       Service->Controller);
  }
  if (Service->RxToken.Event) gBS->CloseEvent(Service->RxToken.Event);
  // The MNP child can go only after our BY_DRIVER open on it is closed, and it goes back through
  // the binding that created it.
  if (Service->MnpChild) {
    EFI_SERVICE_BINDING_PROTOCOL *mnp_binding = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(Service->Controller,
                                       const_cast<EFI_GUID *>(&gEfiManagedNetworkServiceBindingProtocolGuid),
                                       reinterpret_cast<VOID **>(&mnp_binding))))
      mnp_binding->DestroyChild(mnp_binding, Service->MnpChild);
  }
  for (CacheEntry &entry : ListView<CacheEntry, &CacheEntry::Link>(&Service->Cache)) RemoveEntry(Service, &entry);
  for (PendingRequest &request : ListView<PendingRequest, &PendingRequest::Link>(&Service->Pending))
    FinishPending(&request, nullptr, 0);
  Service->Signature = 0;
  FreePool(Service);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  VOID *interface = nullptr;
  // TEST_PROTOCOL only probes and leaves no open to close. An ARP binding already on the
  // controller means a second Start would put a duplicate service there.
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiArpServiceBindingProtocolGuid, &interface,
                                   This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  return gBS->OpenProtocol(Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, &interface,
                           This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  EFI_SERVICE_BINDING_PROTOCOL *mnp_binding = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                        reinterpret_cast<VOID **>(&mnp_binding), This->DriverBindingHandle,
                                        Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  auto *service = AllocateZeroPoolOf<ArpService>();
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  service->Controller = Controller;
  service->DriverHandle = This->DriverBindingHandle;
  // The lists are set up before the first failure exit, since FreeService walks Cache and Pending
  // even when nothing was added.
  InitializeListHead(&service->Instances);
  InitializeListHead(&service->Cache);
  InitializeListHead(&service->Pending);
  InitServiceBinding(service);

  status = mnp_binding->CreateChild(mnp_binding, &service->MnpChild);
  if (EFI_ERROR(status)) {
    // FreeService takes a non-null MnpChild as a child to destroy, so whatever the failed call
    // left here is cleared.
    service->MnpChild = nullptr;
    FreeService(service);
    return status;
  }
  VOID *mnp = nullptr;
  // Naming Controller in this BY_DRIVER open lets ServiceOf get from the MNP child back to the
  // controller.
  status = gBS->OpenProtocol(service->MnpChild, &gEfiManagedNetworkProtocolGuid, &mnp, This->DriverBindingHandle,
                             Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    FreeService(service);
    return status;
  }
  service->Mnp = static_cast<EFI_MANAGED_NETWORK_PROTOCOL *>(mnp);
  EFI_MANAGED_NETWORK_CONFIG_DATA config = {};
  config.ReceivedQueueTimeoutValue = 0;
  config.TransmitQueueTimeoutValue = 0;
  // The filter keeps other protocols out of the receive loop. Broadcast reception is needed for
  // requests, unicast for replies addressed to this station.
  config.ProtocolTypeFilter = kArpEtherType;
  config.EnableUnicastReceive = TRUE;
  config.EnableBroadcastReceive = TRUE;
  config.FlushQueuesOnReset = TRUE;
  status = service->Mnp->Configure(service->Mnp, &config);
  EFI_SIMPLE_NETWORK_MODE mode;
  if (!EFI_ERROR(status)) status = service->Mnp->GetModeData(service->Mnp, nullptr, &mode);
  // HwLength later sets how many bytes are copied from kBroadcastHw, which holds kMaxHwLength
  // bytes, so a longer address is refused here.
  if (!EFI_ERROR(status) && (mode.HwAddressSize == 0 || mode.HwAddressSize > kMaxHwLength)) status = EFI_UNSUPPORTED;
  if (!EFI_ERROR(status)) {
    service->HwLength = mode.HwAddressSize;
    status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ReceiveDone, service, &service->RxToken.Event);
  }
  if (!EFI_ERROR(status))
    status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TimerTick, service, &service->Timer);
  if (!EFI_ERROR(status)) status = gBS->SetTimer(service->Timer, TimerPeriodic, kTick);
  // Publishing comes last because clients can call CreateChild from then on, and because the
  // shared failure path below does not uninstall the binding.
  if (!EFI_ERROR(status))
    status = gBS->InstallMultipleProtocolInterfaces(&service->Controller, &gEfiArpServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) {
    FreeService(service);
    return status;
  }
  // ReceiveDone and TimerTick run at TPL_CALLBACK, so neither can come between the Receive call
  // and the update of Receiving.
  TplGuard tpl(TPL_CALLBACK);
  QueueReceive(service);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  ArpService *service = ServiceOf(Controller, This->DriverBindingHandle);
  if (!service) return EFI_SUCCESS;  // nothing of ours here
  TplGuard tpl(TPL_CALLBACK);
  // With children listed on our own controller, only those are destroyed and the service stays; a
  // later call without children takes it down. A Stop on the MNP child's handle goes on to the
  // full teardown instead.
  if (NumberOfChildren > 0 && service->Controller == Controller) {
    EFI_STATUS result = EFI_SUCCESS;
    for (UINTN i = 0; i < NumberOfChildren; ++i) {
      EFI_STATUS status = service->ServiceBinding.DestroyChild(&service->ServiceBinding, ChildHandleBuffer[i]);
      // EFI_UNSUPPORTED means the handle does not carry our ARP protocol, for example because the
      // child is already gone. Other errors are remembered while the remaining children are still
      // tried.
      if (EFI_ERROR(status) && status != EFI_UNSUPPORTED) result = status;
    }
    return result;
  }
  if (service->Stopping) return EFI_SUCCESS;
  // If a child cannot be destroyed, the binding stays installed and the service keeps running, so
  // Stop can be called again.
  EFI_STATUS status = DestroyAllChildren(service);
  if (EFI_ERROR(status)) return status;
  status = gBS->UninstallMultipleProtocolInterfaces(service->Controller, &gEfiArpServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) return status;
  FreeService(service);
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace arp

extern "C" EFI_STATUS EFIAPI ArpEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // The image handle doubles as the driver binding handle, so the protocol is installed on the
  // image itself and no new handle is created.
  arp::gBinding = {arp::Supported, arp::Start, arp::Stop, 0x10, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&arp::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &arp::gBinding, nullptr);
}
