// The driver: its binding to controllers with an IPv4 service binding, and the service
// timer that drives the connections.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_kit.h"
#include "efi/protocol/driver_binding.h"
#include "tcp4.h"

namespace tcp4 {

namespace {

// Static storage matters here: the firmware keeps the pointer that Tcp4Entry installs, not a copy
// of the structure.
EFI_DRIVER_BINDING_PROTOCOL gBinding;

VOID EFIAPI TimerTick(EFI_EVENT Event, VOID *Context) {
  auto *service = static_cast<Tcp4Service *>(Context);
  // kTick is in the 100 ns units SetTimer takes, so dividing by 10000 gives milliseconds: a kTick
  // of 1000000 would add 100. The clock moves before the loop so that all connections of one tick
  // see the same time.
  service->Clock += kTick / 10000;
  for (Tcp4Instance &instance : ListView<Tcp4Instance, &Tcp4Instance::Link>(&service->Instances)) {
    if (!instance.HasConnection) continue;
    // A receive IPv4 refused inside its own completion is asked for again here.
    if (!instance.Receiving) QueueIpReceive(&instance);
    tcp::Tick(&instance.Conn, service->Clock);
    // Tick can end a connection, and Pump then completes the tokens waiting on that. It also lets
    // a listener hand over children whose handshake finished since its last pump.
    Pump(&instance);
  }
}

// The service on Handle: the controller with our service binding, or an IPv4 child that
// one of our instances opened for it.
Tcp4Service *ServiceOf(EFI_HANDLE Handle, EFI_HANDLE DriverHandle) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiTcp4ServiceBindingProtocolGuid, &interface, DriverHandle, Handle,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    Tcp4Service *service = ServiceFromBinding(static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface));
    return service->Signature == kServiceSignature ? service : nullptr;
  }
  // An IPv4 child has no TCP4 service binding of its own, so the search moves to the controller
  // that opened it. The test against Handle keeps the recursion from restarting on the same
  // handle.
  EFI_HANDLE controller = driver_kit::OpeningController(Handle, gEfiIp4ProtocolGuid, DriverHandle);
  return controller && controller != Handle ? ServiceOf(controller, DriverHandle) : nullptr;
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  VOID *interface = nullptr;
  // Start installs this protocol on the controller, so finding it means the controller is already
  // managed.
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiTcp4ServiceBindingProtocolGuid, &interface,
                                   This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  return gBS->OpenProtocol(Controller, &gEfiIp4ServiceBindingProtocolGuid, &interface, This->DriverBindingHandle,
                           Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  PoolPtr<Tcp4Service> service(AllocateZeroPoolOf<Tcp4Service>());
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  service->Controller = Controller;
  service->DriverHandle = This->DriverBindingHandle;
  UINT64 count = 0;
  gBS->GetNextMonotonicCount(&count);
  EFI_TIME time{};
  if (gRT) gRT->GetTime(&time, nullptr);
  // The product is formed before the shift, and the cast keeps its bits 29 to 60. Without runtime
  // services the time stays zero and the count and pool address still vary the result.
  service->Secret = static_cast<UINT32>(count * 0x9E3779B97F4A7C15ULL >> 29) ^ time.Nanosecond ^
                    (UINT32(time.Second) << 16) ^ static_cast<UINT32>(reinterpret_cast<UINTN>(service.Get()));
  service->NextPort = static_cast<UINT16>(kFirstEphemeralPort + (service->Secret & 0x3FFF));
  // The list must be ready before the timer is armed, because TimerTick walks it from the first
  // tick on.
  InitializeListHead(&service->Instances);
  InitServiceBinding(service.Get());
  EFI_STATUS status =
      gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TimerTick, service.Get(), &service->Timer);
  if (EFI_ERROR(status)) return status;
  status = gBS->SetTimer(service->Timer, TimerPeriodic, kTick);
  if (!EFI_ERROR(status))
    status = gBS->InstallMultipleProtocolInterfaces(&service->Controller, &gEfiTcp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  // Closing the event also stops the timer, which must happen before PoolPtr frees the service
  // that TimerTick receives as its context.
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(service->Timer);
    return status;
  }
  (VOID) service.Release();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  Tcp4Service *service = ServiceOf(Controller, This->DriverBindingHandle);
  if (!service) return EFI_SUCCESS;
  TplGuard tpl(TPL_CALLBACK);
  // Called with children, Stop destroys just those and leaves the service running. EFI_UNSUPPORTED
  // means the handle no longer carries our protocol, so it does not count as a failure. Called
  // with an IPv4 child's handle, the comparison fails and the whole service is taken down.
  if (NumberOfChildren > 0 && service->Controller == Controller) {
    EFI_STATUS result = EFI_SUCCESS;
    for (UINTN i = 0; i < NumberOfChildren; ++i) {
      EFI_STATUS status = service->ServiceBinding.DestroyChild(&service->ServiceBinding, ChildHandleBuffer[i]);
      if (EFI_ERROR(status) && status != EFI_UNSUPPORTED) result = status;
    }
    return result;
  }
  EFI_STATUS status = DestroyAllChildren(service);
  if (EFI_ERROR(status)) return status;
  // The timer and the memory are given up after the uninstall succeeds; if it fails, the service
  // stays in working order.
  status = gBS->UninstallMultipleProtocolInterfaces(service->Controller, &gEfiTcp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) return status;
  gBS->CloseEvent(service->Timer);
  service->Signature = 0;
  FreePool(service);
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace tcp4

extern "C" EFI_STATUS EFIAPI Tcp4Entry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  tcp4::gBinding = {tcp4::Supported, tcp4::Start, tcp4::Stop, 0x10, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&tcp4::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &tcp4::gBinding, nullptr);
}
