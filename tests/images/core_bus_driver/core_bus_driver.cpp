// Test bus driver for the host core: binds to TEST_BUS_PROTOCOL controllers and creates
// children that it opens the bus BY_CHILD_CONTROLLER for. It can be unloaded.
#include "base/globals.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/loaded_image.h"
#include "test_bus.h"

namespace {

// Manages a bus controller through the driver binding calls: Supported tries the bus, Start claims
// it and publishes children, and Stop takes them down. The state shared by these calls is a
// BusPrivate record installed on the controller under PrivateGuid, which Stop reads back and
// Unload uses to find every managed controller. Stop must first be called with the children and
// then with none to release the controller itself.
EFI_GUID BusGuid = TEST_BUS_PROTOCOL_GUID;
EFI_GUID ChildGuid = TEST_CHILD_PROTOCOL_GUID;
EFI_GUID DevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID DriverBindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;
EFI_GUID LoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
// The driver's private record on each controller it manages.
EFI_GUID PrivateGuid = EFI_GUID_INIT(0x6a0f3c1e, 0x52d4, 0x4b8e, 0x9f, 0x21, 0x3c, 0x57, 0x0b, 0x9e, 0x41, 0x12);

// A null Handle marks a free slot. Protocol is published by address, so the record must outlive
// the child's installed interfaces; Path is pool memory owned by the slot.
struct Child {
  EFI_HANDLE Handle;
  TEST_CHILD_PROTOCOL Protocol;
  EFI_DEVICE_PATH_PROTOCOL *Path;
};

// A slot's position is the child's index on the bus, so there may be gaps when only one child was
// asked for or an install failed.
struct BusPrivate {
  Child Children[TEST_BUS_MAX_CHILDREN];
};

// Global because the installed interface is this very object, not a copy.
EFI_DRIVER_BINDING_PROTOCOL Binding;

// Counts the bytes before the first end node, leaving that node out: nodes of 12 and 6 bytes give
// 18. The length is a little-endian pair of bytes that need not be aligned.
UINTN PathSize(const EFI_DEVICE_PATH_PROTOCOL *path) {
  UINTN size = 0;
  while (path->Type != END_DEVICE_PATH_TYPE) {
    UINTN length = path->Length[0] | (path->Length[1] << 8);
    size += length;
    path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(path) + length);
  }
  return size;
}

// The parent's path (if any) with a controller node for index, then the end.
EFI_DEVICE_PATH_PROTOCOL *ChildPath(EFI_HANDLE controller, UINT32 index) {
  EFI_DEVICE_PATH_PROTOCOL *parent = nullptr;
  gBS->HandleProtocol(controller, &DevicePathGuid, reinterpret_cast<VOID **>(&parent));
  UINTN prefix = parent ? PathSize(parent) : 0;
  UINT8 *path = nullptr;
  // The last 4 bytes are for the end node: an 18-byte prefix and the 8-byte controller node make
  // 30 in all. The caller owns the block.
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, prefix + sizeof(CONTROLLER_DEVICE_PATH) + 4,
                                  reinterpret_cast<VOID **>(&path))))
    return nullptr;
  if (prefix) gBS->CopyMem(path, parent, prefix);
  CONTROLLER_DEVICE_PATH node{{HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, {sizeof(CONTROLLER_DEVICE_PATH), 0}}, index};
  gBS->CopyMem(path + prefix, &node, sizeof node);
  EFI_DEVICE_PATH_PROTOCOL end{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}};
  gBS->CopyMem(path + prefix + sizeof node, &end, sizeof end);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *Remaining) {
  VOID *bus = nullptr;
  // Opening BY_DRIVER fails when the protocol is absent or another driver holds it, so this tests
  // what Start will need. It is closed again at once because Supported must leave the controller
  // as it found it.
  EFI_STATUS status =
      gBS->OpenProtocol(Controller, &BusGuid, &bus, This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  gBS->CloseProtocol(Controller, &BusGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *Remaining) {
  TEST_BUS_PROTOCOL *bus = nullptr;
  // This open is kept on success: it marks the controller as managed until Stop closes it.
  EFI_STATUS status = gBS->OpenProtocol(Controller, &BusGuid, reinterpret_cast<VOID **>(&bus),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  BusPrivate *priv = nullptr;
  status = gBS->AllocatePool(EfiBootServicesData, sizeof(BusPrivate), reinterpret_cast<VOID **>(&priv));
  if (EFI_ERROR(status)) {
    gBS->CloseProtocol(Controller, &BusGuid, This->DriverBindingHandle, Controller);
    return status;
  }
  // Zeroed handles matter twice: a null handle makes the install call create a new one, and Stop
  // takes null as an empty slot.
  gBS->SetMem(priv, sizeof *priv, 0);
  EFI_HANDLE controller = Controller;
  gBS->InstallProtocolInterface(&controller, &PrivateGuid, EFI_NATIVE_INTERFACE, priv);

  UINT32 count = bus->ChildCount < TEST_BUS_MAX_CHILDREN ? bus->ChildCount : TEST_BUS_MAX_CHILDREN;
  for (UINT32 i = 0; i < count; ++i) {
    // No remaining path means every child, an end node means none, and a controller node means
    // just the child it numbers. With number 2, indexes 0 and 1 are skipped, 2 is created and
    // later ones are skipped.
    if (Remaining != nullptr) {
      if (Remaining->Type == END_DEVICE_PATH_TYPE) break;
      auto *wanted = reinterpret_cast<CONTROLLER_DEVICE_PATH *>(Remaining);
      if (Remaining->Type != HARDWARE_DEVICE_PATH || Remaining->SubType != HW_CONTROLLER_DP ||
          wanted->ControllerNumber != i)
        continue;
    }
    Child &child = priv->Children[i];
    child.Protocol.Index = i;
    child.Protocol.Parent = Controller;
    child.Path = ChildPath(Controller, i);
    // Out of memory ends the loop but keeps the children already made, and Start still succeeds.
    if (child.Path == nullptr) break;
    status = gBS->InstallMultipleProtocolInterfaces(&child.Handle, &DevicePathGuid, child.Path, &ChildGuid,
                                                    &child.Protocol, nullptr);
    // The slot is returned to its empty state so that Stop does not take it for a live child.
    if (EFI_ERROR(status)) {
      gBS->FreePool(child.Path);
      child.Path = nullptr;
      child.Handle = nullptr;
      continue;
    }
    VOID *opened = nullptr;
    // Records the child as a user of the bus, which is how the firmware finds the children to pass
    // to Stop. It comes after the install because the child has no handle before.
    gBS->OpenProtocol(Controller, &BusGuid, &opened, This->DriverBindingHandle, child.Handle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  return EFI_SUCCESS;
}

EFI_STATUS StopChild(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, Child &child) {
  // The child's hold on the bus goes first, in the reverse order of Start.
  gBS->CloseProtocol(Controller, &BusGuid, This->DriverBindingHandle, child.Handle);
  EFI_STATUS status = gBS->UninstallMultipleProtocolInterfaces(child.Handle, &DevicePathGuid, child.Path, &ChildGuid,
                                                               &child.Protocol, nullptr);
  // The uninstall can be refused while another driver still uses the child. The open is then
  // restored and the slot left filled, so the child stays linked to its parent and can be stopped
  // later.
  if (EFI_ERROR(status)) {
    VOID *opened = nullptr;
    gBS->OpenProtocol(Controller, &BusGuid, &opened, This->DriverBindingHandle, child.Handle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    return status;
  }
  // Freed only once the interface is gone, since the handle database pointed at this path until
  // then.
  gBS->FreePool(child.Path);
  child.Path = nullptr;
  child.Handle = nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *Children) {
  BusPrivate *priv = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &PrivateGuid, reinterpret_cast<VOID **>(&priv),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return EFI_DEVICE_ERROR;
  if (NumberOfChildren == 0) {
    for (Child &child : priv->Children)
      if (child.Handle != nullptr) return EFI_DEVICE_ERROR;  // children go first
    // The record leaves the handle before its memory is freed, and the bus is closed last.
    gBS->UninstallProtocolInterface(Controller, &PrivateGuid, priv);
    gBS->FreePool(priv);
    gBS->CloseProtocol(Controller, &BusGuid, This->DriverBindingHandle, Controller);
    return EFI_SUCCESS;
  }
  bool failed = false;
  // Handles that match no slot are passed over, and one child's failure does not keep the others
  // from being stopped.
  for (UINTN n = 0; n < NumberOfChildren; ++n)
    for (Child &child : priv->Children)
      if (child.Handle != nullptr && child.Handle == Children[n] && EFI_ERROR(StopChild(This, Controller, child)))
        failed = true;
  return failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  EFI_HANDLE *handles = nullptr;
  UINTN count = 0;
  // The lookup fails when no controller is managed, which leaves only the binding to remove. The
  // handle list is a separate pool block, so disconnecting does not disturb the loop.
  if (!EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &PrivateGuid, nullptr, &count, &handles))) {
    for (UINTN i = 0; i < count; ++i) gBS->DisconnectController(handles[i], ImageHandle, nullptr);
    gBS->FreePool(handles);
  }
  return gBS->UninstallProtocolInterface(ImageHandle, &DriverBindingGuid, &Binding);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI CoreTestBusDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &LoadedImageGuid, reinterpret_cast<VOID **>(&loaded));
  if (EFI_ERROR(status)) return status;
  loaded->Unload = Unload;
  // Filled in before it is installed, because the firmware may call the binding from then on. The
  // image handle doubles as the binding handle, which is why Unload can pass its own ImageHandle
  // as the driver to disconnect.
  Binding = EFI_DRIVER_BINDING_PROTOCOL{Supported, Start, Stop, TEST_BUS_DRIVER_VERSION, ImageHandle, ImageHandle};
  EFI_HANDLE handle = ImageHandle;
  return gBS->InstallProtocolInterface(&handle, &DriverBindingGuid, EFI_NATIVE_INTERFACE, &Binding);
}
