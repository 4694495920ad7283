// The driver binding: a record and a form for every controller with VLAN Config.
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "support/device_path.h"
#include "vlan_private.h"

namespace vlan {

namespace {

// Binds to controllers that offer VLAN Config and keeps one record for each, from start to stop.
// Start opens the protocol by driver, fills the record, publishes the form on a child handle and,
// last of all, installs the record on the controller as the marker's interface. Stop finds the
// record again through that marker. It is expected to run first with the form's handle as a child,
// which removes the form, and then with no children, which removes the marker and frees the
// record.
VOID CloseController(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller) {
  gBS->CloseProtocol(Controller, &gEfiVlanConfigProtocolGuid, This->DriverBindingHandle, Controller);
  gBS->CloseProtocol(Controller, &gEfiDevicePathProtocolGuid, This->DriverBindingHandle, Controller);
}

}  // namespace

// Opening by driver is the test itself: it fails when the protocol is absent or already held by a
// driver. The open is closed at once, so that VlanStart can make its own.
EFI_STATUS EFIAPI VlanSupported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &gEfiVlanConfigProtocolGuid, &interface,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (!EFI_ERROR(status))
    gBS->CloseProtocol(Controller, &gEfiVlanConfigProtocolGuid, This->DriverBindingHandle, Controller);
  return status;
}

EFI_STATUS EFIAPI VlanStart(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *interface = nullptr;
  // The marker is on the controller from a completed start to its stop, so finding it means a
  // record already exists.
  if (!EFI_ERROR(gBS->OpenProtocol(Controller, &gVlanNicMarkerGuid, &interface, This->DriverBindingHandle,
                                   Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL)))
    return EFI_ALREADY_STARTED;
  VOID *vlan_config = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &gEfiVlanConfigProtocolGuid, &vlan_config,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  VOID *parent_path = nullptr;
  status = gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, &parent_path, This->DriverBindingHandle,
                             Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) {
    CloseController(This, Controller);
    return status;
  }
  auto *priv = AllocateZeroPoolOf<VlanConfigPrivate>();
  if (!priv) {
    CloseController(This, Controller);
    return EFI_OUT_OF_RESOURCES;
  }
  priv->Signature = kPrivateSignature;
  // The interface lies inside the record, which lets the callbacks get from their This pointer
  // back to it through PrivateOf.
  priv->ConfigAccess = {VlanExtractConfig, VlanRouteConfig, VlanFormCallback};
  priv->ControllerHandle = Controller;
  priv->ImageHandle = This->DriverBindingHandle;
  priv->ParentDevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(parent_path);
  priv->VlanConfig = static_cast<EFI_VLAN_CONFIG_PROTOCOL *>(vlan_config);
  // The fields above must be set by now: the form's installation reads the controller handle and
  // the parent path, and publishes ConfigAccess.
  status = InstallVlanForm(This, priv);
  if (!EFI_ERROR(status)) {
    EFI_HANDLE controller = Controller;
    // Installed last, so VlanStop never finds a record without a finished form. The call takes the
    // handle by address, hence the local copy.
    status = gBS->InstallMultipleProtocolInterfaces(&controller, &gVlanNicMarkerGuid, priv, nullptr);
    // Needed just for a marker failure, as InstallVlanForm cleans up after its own.
    if (EFI_ERROR(status)) UninstallVlanForm(This, priv);
  }
  if (EFI_ERROR(status)) {
    CloseController(This, Controller);
    FreePool(priv);
  }
  return status;
}

EFI_STATUS EFIAPI VlanStop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                           EFI_HANDLE *ChildHandleBuffer) {
  VOID *interface = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &gVlanNicMarkerGuid, &interface, This->DriverBindingHandle,
                                        Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  auto *priv = static_cast<VlanConfigPrivate *>(interface);
  if (priv->Signature != kPrivateSignature) return EFI_DEVICE_ERROR;
  if (NumberOfChildren != 0) {
    // The form's handle is this driver's only child.
    if (NumberOfChildren != 1 || !ChildHandleBuffer || ChildHandleBuffer[0] != priv->ChildHandle)
      return EFI_DEVICE_ERROR;
    // The record and the marker stay in place for the later call without children.
    return UninstallVlanForm(This, priv);
  }
  // Removed before anything else is undone, so a failure here leaves the controller as it was and
  // still managed.
  status = gBS->UninstallMultipleProtocolInterfaces(Controller, &gVlanNicMarkerGuid, priv, nullptr);
  if (EFI_ERROR(status)) return status;
  status = gBS->CloseProtocol(Controller, &gEfiVlanConfigProtocolGuid, This->DriverBindingHandle, Controller);
  // The record goes with its controller; a form not yet removed goes first.
  UninstallVlanForm(This, priv);
  FreePool(priv);
  return status;
}

}  // namespace vlan
