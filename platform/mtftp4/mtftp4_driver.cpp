// The driver: its binding to controllers with a UDP4 service binding.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_kit.h"
#include "efi/protocol/driver_binding.h"
#include "mtftp4.h"

namespace mtftp4 {

namespace {

// Static storage, because the installed protocol points at this object long after Mtftp4Entry has
// returned.
EFI_DRIVER_BINDING_PROTOCOL gBinding;

// The service on Handle: the controller with our service binding, or a UDP4 child that
// one of our instances opened for it.
Mtftp4Service *ServiceOf(EFI_HANDLE Handle, EFI_HANDLE DriverHandle) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiMtftp4ServiceBindingProtocolGuid, &interface, DriverHandle, Handle,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    Mtftp4Service *service = ServiceFromBinding(static_cast<EFI_SERVICE_BINDING_PROTOCOL *>(interface));
    return service->Signature == kServiceSignature ? service : nullptr;
  }
  // The handle has no service binding of ours, so look for the controller that opened its UDP4
  // protocol through this driver and search there. The test against Handle keeps the recursion
  // from calling itself on the same handle.
  EFI_HANDLE controller = driver_kit::OpeningController(Handle, gEfiUdp4ProtocolGuid, DriverHandle);
  return controller && controller != Handle ? ServiceOf(controller, DriverHandle) : nullptr;
}

// The driver's own service binding on the controller serves as the mark that Start has already
// run. Both opens only test for presence, so there is nothing to close afterwards.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  VOID *interface = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiMtftp4ServiceBindingProtocolGuid, &interface,
                                   This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  return gBS->OpenProtocol(Controller, &gEfiUdp4ServiceBindingProtocolGuid, &interface, This->DriverBindingHandle,
                           Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  PoolPtr<Mtftp4Service> service(AllocateZeroPoolOf<Mtftp4Service>());
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  service->Controller = Controller;
  service->DriverHandle = This->DriverBindingHandle;
  InitializeListHead(&service->Instances);
  InitServiceBinding(service.Get());
  // The handle passed in is already set, so the binding is added to the controller itself and no
  // new handle is made. Until the install succeeds the PoolPtr still owns the service.
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(
      &service->Controller, &gEfiMtftp4ServiceBindingProtocolGuid, &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) return status;
  (VOID) service.Release();
  return EFI_SUCCESS;
}

// Works in two ways: with a child list on the service's own controller it destroys just those
// children; otherwise it takes down the whole service.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  Mtftp4Service *service = ServiceOf(Controller, This->DriverBindingHandle);
  // No service found means there is nothing left to stop, which counts as success.
  if (!service) return EFI_SUCCESS;
  TplGuard tpl(TPL_CALLBACK);
  // When Controller is a UDP4 child instead, the listed handles are not used and the full teardown
  // below runs.
  if (NumberOfChildren > 0 && service->Controller == Controller) {
    EFI_STATUS result = EFI_SUCCESS;
    for (UINTN i = 0; i < NumberOfChildren; ++i) {
      EFI_STATUS status = service->ServiceBinding.DestroyChild(&service->ServiceBinding, ChildHandleBuffer[i]);
      // One failure does not end the loop; the remaining children are still tried and the last
      // error is returned. EFI_UNSUPPORTED is not counted as a failure.
      if (EFI_ERROR(status) && status != EFI_UNSUPPORTED) result = status;
    }
    return result;
  }
  // The children go first because each one points back to the service, which is freed below. If
  // one cannot be destroyed, the service stays installed and Stop can be called again.
  EFI_STATUS status = DestroyAllChildren(service);
  if (EFI_ERROR(status)) return status;
  status = gBS->UninstallMultipleProtocolInterfaces(service->Controller, &gEfiMtftp4ServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
  if (EFI_ERROR(status)) return status;
  service->Signature = 0;
  FreePool(service);
  return EFI_SUCCESS;
}

}  // namespace

}  // namespace mtftp4

// The binding is installed on the image's own handle, which is also the DriverBindingHandle that
// Start records and later opens use as the agent.
extern "C" EFI_STATUS EFIAPI Mtftp4Entry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  mtftp4::gBinding = {mtftp4::Supported, mtftp4::Start, mtftp4::Stop, 0x10, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&mtftp4::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &mtftp4::gBinding, nullptr);
}
