// The driver: its binding to controllers with an IPv4 service binding, and the service
// timer that ages receive queues.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_kit.h"
#include "efi/protocol/driver_binding.h"
#include "udp4.h"

namespace udp4 {

namespace {

// Static because the firmware keeps using it after Udp4Entry returns.
EFI_DRIVER_BINDING_PROTOCOL gBinding;

// Runs every 100 ms at TPL_CALLBACK, so code that raises to that level can walk or change the
// instance list without this running in between.
VOID EFIAPI TimerTick(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<Udp4Service *>(Context);
  service->Clock += kTick;
  for (Udp4Instance &instance : ListView<Udp4Instance, &Udp4Instance::Link>(&service->Instances)) {
    DropExpired(&instance, service->Clock);
    // A receive IPv4 refused inside its own completion is asked for again here.
    if (!instance.Receiving) QueueIpReceive(&instance);
  }
}

// The service on Handle: the controller with our service binding, or an IPv4 child that
// one of our instances opened for it.
Udp4Service *ServiceOf(EFI_HANDLE Handle, EFI_HANDLE DriverHandle) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiUdp4ServiceBindingProtocolGuid, &interface, DriverHandle, Handle,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    Udp4Service *service = ServiceFromBinding(static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface));
    return service->Signature == kServiceSignature ? service : nullptr;
  }
  // There is no UDP4 service binding on this handle, so look for the controller it was opened for
  // and try there. The recursion stops when none is found or when it is Handle itself.
  EFI_HANDLE controller = driver_kit::OpeningController(Handle, gEfiIp4ProtocolGuid, DriverHandle);
  return controller && controller != Handle ? ServiceOf(controller, DriverHandle) : nullptr;
}

// Accepts controllers that carry an IPv4 service binding but not yet a UDP4 one. TEST_PROTOCOL
// only looks and leaves nothing open.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiUdp4ServiceBindingProtocolGuid, &interface,
                                   This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  return gBS->OpenProtocol(Controller, &gEfiIp4ServiceBindingProtocolGuid, &interface, This->DriverBindingHandle,
                           Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

// The PoolPtr frees the service on each error return. The binding is published last, once the
// timer runs, so a failure there leaves only the timer to undo.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  PoolPtr<Udp4Service> service(AllocateZeroPoolOf<Udp4Service>());
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  service->Controller = Controller;
  service->DriverHandle = This->DriverBindingHandle;
  service->NextPort = kFirstEphemeralPort;
  InitializeListHead(&service->Instances);
  InitServiceBinding(service.Get());
  EFI_STATUS status =
      gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TimerTick, service.Get(), &service->Timer);
  if (EFI_ERROR(status)) return status;
  status = gBS->SetTimer(service->Timer, TimerPeriodic, kTick);
  if (!EFI_ERROR(status))
    status = gBS->InstallMultipleProtocolInterfaces(&service->Controller, &gEfiUdp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(service->Timer);
    return status;
  }
  (VOID) service.Release();
  return EFI_SUCCESS;
}

// Works in two modes: with children named on the controller itself it destroys just those;
// otherwise, as in a call on an IPv4 child's handle, it takes the whole service down.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  Udp4Service *service = ServiceOf(Controller, This->DriverBindingHandle);
  if (!service) return EFI_SUCCESS;
  TplGuard tpl(TPL_CALLBACK);
  if (NumberOfChildren > 0 && service->Controller == Controller) {
    EFI_STATUS result = EFI_SUCCESS;
    for (UINTN i = 0; i < NumberOfChildren; ++i) {
      EFI_STATUS status = service->ServiceBinding.DestroyChild(&service->ServiceBinding, ChildHandleBuffer[i]);
      // EFI_UNSUPPORTED means the handle carries no UDP4 protocol of this driver, for example
      // because the child is already gone, so it is passed over. Other failures do not stop the
      // loop; the last one is returned.
      if (EFI_ERROR(status) && status != EFI_UNSUPPORTED) result = status;
    }
    return result;
  }
  // Children go first, since each holds a pointer to the service. If this or the uninstall fails,
  // the service stays allocated with its timer running.
  EFI_STATUS status = DestroyAllChildren(service);
  if (EFI_ERROR(status)) return status;
  status = gBS->UninstallMultipleProtocolInterfaces(service->Controller, &gEfiUdp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) return status;
  gBS->CloseEvent(service->Timer);
  service->Signature = 0;
  FreePool(service);
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace udp4

extern "C" EFI_STATUS EFIAPI Udp4Entry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  // The image handle doubles as the driver binding handle, so the protocol lands on the image
  // itself.
  udp4::gBinding = {udp4::Supported, udp4::Start, udp4::Stop, 0x10, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&udp4::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &udp4::gBinding, nullptr);
}
