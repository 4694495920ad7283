// The driver: its binding to controllers with a Managed Network service binding, the
// service's own MNP child and its timer.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "dhcp4.h"
#include "driver_kit.h"
#include "efi/protocol/driver_binding.h"

namespace dhcp4 {

namespace {

// Dhcp4Entry fills this before installing it. It has static storage because the firmware keeps the
// pointer after the entry point returns.
EFI_DRIVER_BINDING_PROTOCOL gBinding;

constexpr UINT16 kIpv4EtherType = 0x0800;
// Taken off the link's packet size to get the room for a DHCP message: 1500 - 28 = 1472.
constexpr UINT32 kHeaders = 20 + 8;  // IPv4 and UDP

// Runs at TPL_CALLBACK, the level Start and Stop also hold while they touch a live service.
VOID EFIAPI TimerTick(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<Dhcp4Service *>(Context);
  ProcessTick(service);
  AgeExchanges(service);
  QueueReceive(service);
}

// The service on Handle: the controller itself carries our service binding, or it is our
// MNP child and the controller is the one we opened it for.
Dhcp4Service *ServiceOf(EFI_HANDLE Handle, EFI_HANDLE DriverHandle) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiDhcp4ServiceBindingProtocolGuid, &interface, DriverHandle, Handle,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    Dhcp4Service *service = ServiceFromBinding(static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface));
    // FreeService zeroes the signature, so a binding that is not a live service of ours yields
    // null.
    return service->Signature == kServiceSignature ? service : nullptr;
  }
  EFI_HANDLE controller = driver_kit::OpeningController(Handle, gEfiManagedNetworkProtocolGuid, DriverHandle);
  // One step up from the MNP child to its controller, where the first lookup should succeed. The
  // inequality keeps a handle that is its own opener from recursing forever.
  return controller && controller != Handle ? ServiceOf(controller, DriverHandle) : nullptr;
}

// Also takes a half-built service from Start, so the timer, MNP and receive event are each tested
// first. The timer goes first so that no tick meets a service being torn down. The service binding
// must already be uninstalled, or never installed, because it lives inside this allocation.
VOID FreeService(Dhcp4Service *Service) {
  if (Service->Timer) gBS->CloseEvent(Service->Timer);
  Service->Stopping = TRUE;
  StopProcess(Service);
  ForgetConfig(Service);
  if (Service->Mnp) {
    // A null token cancels all pending requests and a null configuration resets the MNP instance.
    // Both come before the receive event is closed, since a pending receive still refers to it.
    Service->Mnp->Cancel(Service->Mnp, nullptr);
    Service->Mnp->Configure(Service->Mnp, nullptr);
  }
  if (Service->RxToken.Event) gBS->CloseEvent(Service->RxToken.Event);
  driver_kit::CloseLowerChild(Service->Controller, Service->DriverHandle, gEfiManagedNetworkServiceBindingProtocolGuid,
                              gEfiManagedNetworkProtocolGuid, Service->MnpChild);
  Service->Signature = 0;
  FreePool(Service);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  VOID *interface = nullptr;
  // TEST_PROTOCOL only asks whether the protocol is present, so nothing has to be closed
  // afterwards.
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiDhcp4ServiceBindingProtocolGuid, &interface,
                                   This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  return gBS->OpenProtocol(Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, &interface,
                           This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  // The zeroed memory matters: FreeService reads null pointers as steps not reached yet.
  auto *service = AllocateZeroPoolOf<Dhcp4Service>();
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  service->Controller = Controller;
  service->DriverHandle = This->DriverBindingHandle;
  service->State = Dhcp4Stopped;
  InitializeListHead(&service->Instances);
  InitServiceBinding(service);

  VOID *mnp = nullptr;
  EFI_STATUS status =
      driver_kit::OpenLowerChild(Controller, This->DriverBindingHandle, gEfiManagedNetworkServiceBindingProtocolGuid,
                                 gEfiManagedNetworkProtocolGuid, &service->MnpChild, &mnp);
  if (EFI_ERROR(status)) {
    FreeService(service);
    return status;
  }
  // Set only once the child is open, so after a failed open FreeService skips Cancel and
  // Configure.
  service->Mnp = static_cast<EFI_MANAGED_NETWORK_PROTOCOL *>(mnp);
  EFI_MANAGED_NETWORK_CONFIG_DATA config = {};
  config.ProtocolTypeFilter = kIpv4EtherType;
  config.EnableUnicastReceive = TRUE;
  config.EnableBroadcastReceive = TRUE;
  config.FlushQueuesOnReset = TRUE;
  status = service->Mnp->Configure(service->Mnp, &config);
  // Filled by GetModeData and read only while status is still good. From here on the first failure
  // skips all later steps and ends in the single cleanup below.
  EFI_SIMPLE_NETWORK_MODE mode;
  if (!EFI_ERROR(status)) status = service->Mnp->GetModeData(service->Mnp, nullptr, &mode);
  // DHCP over Ethernet-sized hardware addresses only: chaddr holds 16 bytes.
  if (!EFI_ERROR(status) && (mode.HwAddressSize == 0 || mode.HwAddressSize > 16 || mode.MaxPacketSize < 576))
    status = EFI_UNSUPPORTED;
  if (!EFI_ERROR(status)) {
    service->HwLength = mode.HwAddressSize;
    CopyMem(&service->Mac, &mode.CurrentAddress, sizeof service->Mac);
    // Cannot wrap, as packet sizes below 576 were refused above. 576 gives 548 and 1500 gives
    // 1472; 9000 gives 8972, which the next line cuts to 1472.
    service->MaxMessage = mode.MaxPacketSize - kHeaders;
    if (service->MaxMessage > 1500 - kHeaders) service->MaxMessage = 1500 - kHeaders;
    status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TimerTick, service, &service->Timer);
  }
  if (!EFI_ERROR(status)) status = gBS->SetTimer(service->Timer, TimerPeriodic, kTick);
  // Published last, so a client that finds the binding gets a service with its MNP child and timer
  // already working.
  if (!EFI_ERROR(status))
    status = gBS->InstallMultipleProtocolInterfaces(&service->Controller, &gEfiDhcp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) {
    FreeService(service);
    return status;
  }
  // Keeps TimerTick, which also calls QueueReceive, from running in the middle of this call.
  TplGuard tpl(TPL_CALLBACK);
  QueueReceive(service);
  return EFI_SUCCESS;
}

// The firmware calls this first with the child handles, then again with none to release the
// controller itself. Called on our MNP child's handle, it skips the child loop and takes down the
// whole service.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  Dhcp4Service *service = ServiceOf(Controller, This->DriverBindingHandle);
  if (!service) return EFI_SUCCESS;  // nothing of ours here
  TplGuard tpl(TPL_CALLBACK);
  if (NumberOfChildren > 0 && service->Controller == Controller) {
    EFI_STATUS result = EFI_SUCCESS;
    for (UINTN i = 0; i < NumberOfChildren; ++i) {
      EFI_STATUS status = service->ServiceBinding.DestroyChild(&service->ServiceBinding, ChildHandleBuffer[i]);
      // One failure does not end the loop; the last one is returned. EFI_UNSUPPORTED is passed
      // over, as it marks a handle without our protocol.
      if (EFI_ERROR(status) && status != EFI_UNSUPPORTED) result = status;
    }
    return result;
  }
  // FreeService sets Stopping, so a Stop nested inside that teardown returns here instead of
  // freeing the service twice.
  if (service->Stopping) return EFI_SUCCESS;
  EFI_STATUS status = DestroyAllChildren(service);
  if (EFI_ERROR(status)) return status;
  // Either failure returns before FreeService, so the service stays allocated and a later Stop can
  // try again.
  status = gBS->UninstallMultipleProtocolInterfaces(service->Controller, &gEfiDhcp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) return status;
  FreeService(service);
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace dhcp4

extern "C" EFI_STATUS EFIAPI Dhcp4Entry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  dhcp4::gBinding = {dhcp4::Supported, dhcp4::Start, dhcp4::Stop, 0x10, ImageHandle, ImageHandle};
  // The handle is not null, so the binding is added to the image's own handle and no new one is
  // made.
  return gBS->InstallMultipleProtocolInterfaces(&dhcp4::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &dhcp4::gBinding, nullptr);
}
