// The driver: its binding to Simple Network controllers, the services on the wire (one
// untagged, or one per VLAN on a child handle) and VLAN Config, whose table is kept in a
// non-volatile variable named for the card's permanent address so that the VLANs come
// back whenever the controller is started again.
#include "base/globals.h"
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/driver_binding.h"
#include "managed_network.h"
#include "support/device_path.h"

namespace mnp {

namespace {

// The VLAN table: EFI_VLAN_FIND_DATA records, one per VLAN.
constexpr EFI_GUID kVlanTableGuid = {0x6c5c4d3e, 0x81a7, 0x4d0b, {0x9f, 0x3a, 0x52, 0x0e, 0x7b, 0x44, 0xc1, 0x95}};
// Two hex digits for up to 32 address bytes, plus the terminating zero: 65 characters.
constexpr UINTN kVariableNameLength = 2 * 32 + 1;

EFI_DRIVER_BINDING_PROTOCOL gBinding;

// Writes the address as upper-case hex, high nibble first: bytes 00 1A 2B become "001A2B". Name
// must have room for kVariableNameLength characters. The permanent address is used because the
// current one can be changed, and the stored table would then no longer be found.
VOID VariableName(MnpDevice *Device, CHAR16 *Name) {
  static const CHAR16 kDigits[] = u"0123456789ABCDEF";
  const EFI_SIMPLE_NETWORK_MODE *mode = Device->Snp->Mode;
  // The clamp keeps a larger reported size from running past Name and the address array.
  UINTN size = mode->HwAddressSize > 32 ? 32 : mode->HwAddressSize;
  UINTN at = 0;
  for (UINTN i = 0; i < size; ++i) {
    Name[at++] = kDigits[mode->PermanentAddress.Addr[i] >> 4];
    Name[at++] = kDigits[mode->PermanentAddress.Addr[i] & 15];
  }
  Name[at] = 0;
}

ListView<MnpService, &MnpService::Link> Services(MnpDevice *Device) {
  return ListView<MnpService, &MnpService::Link>(&Device->Services);
}

// Tests Tagged as well as the id, because the untagged service also carries VlanId 0 and would
// otherwise pass for VLAN 0.
MnpService *FindVlan(MnpDevice *Device, UINT16 VlanId) {
  for (MnpService &service : Services(Device))
    if (service.Tagged && service.VlanId == VlanId) return &service;
  return nullptr;
}

MnpService *FindUntagged(MnpDevice *Device) {
  for (MnpService &service : Services(Device))
    if (!service.Tagged) return &service;
  return nullptr;
}

// Builds the table from the live service list, so callers change the list or a priority first and
// save afterwards. A failed save leaves the services as they are; undoing the change is the
// caller's job.
EFI_STATUS SaveVlanTable(MnpDevice *Device) {
  UINTN count = 0;
  for (MnpService &service : Services(Device)) count += service.Tagged ? 1 : 0;
  CHAR16 name[kVariableNameLength];
  VariableName(Device, name);
  if (count == 0) {
    // A size of zero deletes the variable. If there was none, the wanted state already holds, so
    // EFI_NOT_FOUND counts as success.
    EFI_STATUS status = gRT->SetVariable(name, &kVlanTableGuid, 0, 0, nullptr);
    return status == EFI_NOT_FOUND ? EFI_SUCCESS : status;
  }
  PoolPtr<EFI_VLAN_FIND_DATA> table(AllocateZeroPoolOf<EFI_VLAN_FIND_DATA>(count));
  if (!table) return EFI_OUT_OF_RESOURCES;
  UINTN at = 0;
  for (MnpService &service : Services(Device)) {
    if (!service.Tagged) continue;
    table[at].VlanId = service.VlanId;
    table[at].Priority = service.Priority;
    ++at;
  }
  return gRT->SetVariable(name, &kVlanTableGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                          count * sizeof(EFI_VLAN_FIND_DATA), table.Get());
}

// Builds a service and links it into the device's list only once its protocols are installed, so a
// failure leaves the list unchanged. Until then PoolPtr owns the record, while the device path and
// the installed protocols must be undone by hand on each error path.
EFI_STATUS CreateService(MnpDevice *Device, BOOLEAN Tagged, UINT16 VlanId, UINT8 Priority) {
  PoolPtr<MnpService> service(AllocateZeroPoolOf<MnpService>());
  if (!service) return EFI_OUT_OF_RESOURCES;
  service->Signature = kServiceSignature;
  service->Device = Device;
  service->Tagged = Tagged;
  service->VlanId = Tagged ? VlanId : 0;
  service->Priority = Priority;
  InitializeListHead(&service->Link);
  InitializeListHead(&service->Instances);
  InitServiceBinding(service.Get());
  EFI_STATUS status;
  if (!Tagged) {
    service->Handle = Device->Controller;
    status = gBS->InstallMultipleProtocolInterfaces(&service->Handle, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
    if (EFI_ERROR(status)) return status;
  } else {
    VLAN_DEVICE_PATH node{};
    node.Header.Type = MESSAGING_DEVICE_PATH;
    node.Header.SubType = MSG_VLAN_DP;
    node.Header.Length[0] = sizeof node;
    node.VlanId = VlanId;
    service->DevicePath = AppendDeviceNode(GetHandleDevicePath(Device->Controller), &node.Header);
    if (!service->DevicePath) return EFI_OUT_OF_RESOURCES;
    // The handle is still null from the zeroed allocation, so this call creates a new one for the
    // VLAN.
    status = gBS->InstallMultipleProtocolInterfaces(&service->Handle, &gEfiDevicePathProtocolGuid, service->DevicePath,
                                                    &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                    &service->ServiceBinding, nullptr);
    if (EFI_ERROR(status)) {
      FreePool(service->DevicePath);
      return status;
    }
    VOID *snp = nullptr;
    // Opening for the child controller records the VLAN handle as a child of the card's handle.
    // That is how the boot services know to pass it to Stop when the controller is disconnected.
    status = gBS->OpenProtocol(Device->Controller, &gEfiSimpleNetworkProtocolGuid, &snp, Device->DriverHandle,
                               service->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    if (EFI_ERROR(status)) {
      gBS->UninstallMultipleProtocolInterfaces(service->Handle, &gEfiDevicePathProtocolGuid, service->DevicePath,
                                               &gEfiManagedNetworkServiceBindingProtocolGuid, &service->ServiceBinding,
                                               nullptr);
      FreePool(service->DevicePath);
      return status;
    }
  }
  InsertTailList(&Device->Services, &service.Release()->Link);
  return EFI_SUCCESS;
}

// Children go first because they point back to the service. On an error the service stays in the
// list and allocated; on success it is freed, so the caller must not touch it or step on from it
// in a list walk.
EFI_STATUS DestroyService(MnpService *Service) {
  EFI_STATUS status = DestroyAllChildren(Service);
  if (EFI_ERROR(status)) return status;
  MnpDevice *device = Service->Device;
  if (!Service->Tagged) {
    status = gBS->UninstallMultipleProtocolInterfaces(Service->Handle, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                      &Service->ServiceBinding, nullptr);
  } else {
    // The child open is given up before the uninstall, which would otherwise remove the handle
    // while it is still recorded as a child. If the uninstall fails, the open is made again so
    // that the handle stays tied to its controller.
    gBS->CloseProtocol(device->Controller, &gEfiSimpleNetworkProtocolGuid, device->DriverHandle, Service->Handle);
    status = gBS->UninstallMultipleProtocolInterfaces(Service->Handle, &gEfiDevicePathProtocolGuid,
                                                      Service->DevicePath, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                      &Service->ServiceBinding, nullptr);
    if (EFI_ERROR(status)) {
      VOID *snp = nullptr;
      gBS->OpenProtocol(device->Controller, &gEfiSimpleNetworkProtocolGuid, &snp, device->DriverHandle,
                        Service->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    }
  }
  if (EFI_ERROR(status)) return status;
  RemoveEntryList(&Service->Link);
  FreePool(Service->DevicePath);
  Service->Signature = 0;
  FreePool(Service);
  return EFI_SUCCESS;
}

// The VLANs stored for this card, or the untagged network when none is.
EFI_STATUS CreateStoredServices(MnpDevice *Device) {
  CHAR16 name[kVariableNameLength];
  VariableName(Device, name);
  EFI_VLAN_FIND_DATA table[64];
  UINTN size = sizeof table;
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(name, &kVlanTableGuid, &attributes, &size, table);
  // A failed read, or a size that is not a whole number of records, counts as an empty table.
  UINTN count = EFI_ERROR(status) || size % sizeof(EFI_VLAN_FIND_DATA) != 0 ? 0 : size / sizeof(EFI_VLAN_FIND_DATA);
  // Services made in earlier rounds are already in the list, so FindVlan also catches an id stored
  // twice: the first record wins.
  for (UINTN i = 0; i < count; ++i) {
    // A damaged or foreign record is skipped rather than trusted.
    if (table[i].VlanId > kMaxVlanId || table[i].Priority > 7 || FindVlan(Device, table[i].VlanId)) continue;
    status = CreateService(Device, TRUE, table[i].VlanId, table[i].Priority);
    if (EFI_ERROR(status)) return status;
  }
  // Tests the list rather than count, because a table whose records were all skipped must still
  // give the untagged service.
  if (!IsListEmpty(&Device->Services)) return EFI_SUCCESS;
  return CreateService(Device, FALSE, 0, 0);
}

// Asks for the first service anew in each round, since the previous one has been freed. It stops
// at the first failure and leaves the remaining services in place.
EFI_STATUS DestroyAllServices(MnpDevice *Device) {
  while (MnpService *service = Services(Device).First()) {
    EFI_STATUS status = DestroyService(service);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

// Adds a VLAN or changes the priority of an existing one. The untagged service must give way
// before the first VLAN is created, and the table is saved last, from the resulting list.
EFI_STATUS EFIAPI VlanSet(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 VlanId, UINT8 Priority) {
  if (!This || VlanId > kMaxVlanId || Priority > 7) return EFI_INVALID_PARAMETER;
  MnpDevice *device = DeviceFromVlanConfig(This);
  TplGuard tpl(TPL_CALLBACK);
  if (MnpService *existing = FindVlan(device, VlanId)) {
    UINT8 old = existing->Priority;
    // SendFrame reads the priority for each frame, so the change takes effect without disturbing
    // the children. It is put back if it cannot be stored.
    existing->Priority = Priority;
    EFI_STATUS status = SaveVlanTable(device);
    if (EFI_ERROR(status)) existing->Priority = old;
    return status;
  }
  // Once a VLAN is set, untagged traffic has no service of its own.
  if (MnpService *untagged = FindUntagged(device)) {
    // This also destroys the children of the untagged network. If that fails, no VLAN is created.
    EFI_STATUS status = DestroyService(untagged);
    if (EFI_ERROR(status)) return status;
  }
  EFI_STATUS status = CreateService(device, TRUE, VlanId, Priority);
  if (!EFI_ERROR(status)) status = SaveVlanTable(device);
  if (EFI_ERROR(status)) {
    // When creation failed there is nothing to find here; when only the save failed, the new
    // service is taken down again. The untagged service then returns if no other VLAN is left.
    if (MnpService *created = FindVlan(device, VlanId)) DestroyService(created);
    if (IsListEmpty(&device->Services)) CreateService(device, FALSE, 0, 0);
  }
  return status;
}

// A null VlanId asks for all VLANs. The list is walked twice, to count and to fill, with the TPL
// raised over both so that the count still fits. The table is a pool allocation handed to the
// caller, and after the parameter check a failure leaves a zero count and a null table.
EFI_STATUS EFIAPI VlanFind(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 *VlanId, UINT16 *NumberOfVlan,
                           EFI_VLAN_FIND_DATA **Entries) {
  if (!This || !NumberOfVlan || !Entries || (VlanId && *VlanId > kMaxVlanId)) return EFI_INVALID_PARAMETER;
  MnpDevice *device = DeviceFromVlanConfig(This);
  TplGuard tpl(TPL_CALLBACK);
  *NumberOfVlan = 0;
  *Entries = nullptr;
  UINT16 count = 0;
  for (MnpService &service : Services(device))
    if (service.Tagged && (!VlanId || service.VlanId == *VlanId)) ++count;
  if (count == 0) return EFI_NOT_FOUND;
  EFI_VLAN_FIND_DATA *table = AllocateZeroPoolOf<EFI_VLAN_FIND_DATA>(count);
  if (!table) return EFI_OUT_OF_RESOURCES;
  UINT16 at = 0;
  for (MnpService &service : Services(device)) {
    if (!service.Tagged || (VlanId && service.VlanId != *VlanId)) continue;
    table[at].VlanId = service.VlanId;
    table[at].Priority = service.Priority;
    ++at;
  }
  *NumberOfVlan = count;
  *Entries = table;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VlanRemove(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 VlanId) {
  if (!This || VlanId > kMaxVlanId) return EFI_INVALID_PARAMETER;
  MnpDevice *device = DeviceFromVlanConfig(This);
  TplGuard tpl(TPL_CALLBACK);
  MnpService *service = FindVlan(device, VlanId);
  if (!service) return EFI_NOT_FOUND;
  EFI_STATUS status = DestroyService(service);
  if (EFI_ERROR(status)) return status;
  // The VLAN is already gone here, so a failed save is reported but not undone.
  status = SaveVlanTable(device);
  if (IsListEmpty(&device->Services)) {
    // Removing the last VLAN brings the untagged service back even if the save failed; the save's
    // error is then the one returned.
    EFI_STATUS created = CreateService(device, FALSE, 0, 0);
    if (!EFI_ERROR(status)) status = created;
  }
  return status;
}

// Recovers the device from the VLAN Config interface on the controller. The Set pointer is
// compared first, because ContainerOf on another driver's interface would give a pointer to
// something that is no MnpDevice.
MnpDevice *DeviceOf(EFI_HANDLE Controller, EFI_HANDLE DriverHandle) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiVlanConfigProtocolGuid, &interface, DriverHandle, Controller,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  auto *vlan = static_cast<EFI_VLAN_CONFIG_PROTOCOL *>(interface);
  if (vlan->Set != VlanSet) return nullptr;
  return DeviceFromVlanConfig(vlan);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  VOID *interface = nullptr;
  // The device path is required because the VLAN handles' paths are built by extending it.
  EFI_STATUS status = gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, &interface,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  // The exclusive open fails when a driver already manages the card. It is closed again at once,
  // since Supported must leave the controller as it found it.
  status = gBS->OpenProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, &interface, This->DriverBindingHandle,
                             Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  gBS->CloseProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

// Brings up the card, then VLAN Config, then the services, and undoes them in reverse order on
// failure. The two guards hold the protocol open and the device record until everything has
// succeeded.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  OpenedProtocol<EFI_SIMPLE_NETWORK_PROTOCOL> snp;
  EFI_STATUS status = snp.Open(Controller, gEfiSimpleNetworkProtocolGuid, This->DriverBindingHandle, Controller,
                               EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  PoolPtr<MnpDevice> device(AllocateZeroPoolOf<MnpDevice>());
  if (!device) return EFI_OUT_OF_RESOURCES;
  device->Signature = kDeviceSignature;
  device->Controller = Controller;
  device->DriverHandle = This->DriverBindingHandle;
  device->Snp = snp.Get();
  InitializeListHead(&device->Services);
  InitializeListHead(&device->Delivered);
  InitVlanConfig(device.Get());
  status = StartDevice(device.Get());
  if (EFI_ERROR(status)) return status;
  status = gBS->InstallMultipleProtocolInterfaces(&device->Controller, &gEfiVlanConfigProtocolGuid,
                                                  &device->VlanConfig, nullptr);
  if (EFI_ERROR(status)) {
    StopDevice(device.Get());
    return status;
  }
  status = CreateStoredServices(device.Get());
  if (EFI_ERROR(status)) {
    DestroyAllServices(device.Get());
    gBS->UninstallMultipleProtocolInterfaces(device->Controller, &gEfiVlanConfigProtocolGuid, &device->VlanConfig,
                                             nullptr);
    StopDevice(device.Get());
    return status;
  }
  snp.Release();
  (void)device.Release();
  return EFI_SUCCESS;
}

// The boot services call this first with the child handles and then with none; only the second
// call takes down the device.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *ChildHandleBuffer) {
  MnpDevice *device = DeviceOf(Controller, This->DriverBindingHandle);
  if (!device) return EFI_DEVICE_ERROR;
  TplGuard tpl(TPL_CALLBACK);
  if (NumberOfChildren > 0) {
    EFI_STATUS result = EFI_SUCCESS;
    // One child's failure does not keep the others from being tried; the last error is returned. A
    // handle that matches nothing counts as done.
    for (UINTN i = 0; i < NumberOfChildren; ++i) {
      EFI_HANDLE child = ChildHandleBuffer[i];
      EFI_STATUS status = EFI_SUCCESS;
      for (MnpService &service : Services(device)) {
        if (service.Tagged && service.Handle == child) {
          // The service is freed here, so the loop must end before it steps to the next link.
          status = DestroyService(&service);
          break;
        }
        bool mine = false;
        for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service.Instances))
          mine = mine || instance.Handle == child;
        if (mine) {
          status = service.ServiceBinding.DestroyChild(&service.ServiceBinding, child);
          break;
        }
      }
      if (EFI_ERROR(status)) result = status;
    }
    return result;
  }
  // Services go before the card they send through. An error here or at the uninstall returns
  // before StopDevice, so the device record and the card stay up and Stop can be called again.
  EFI_STATUS status = DestroyAllServices(device);
  if (EFI_ERROR(status)) return status;
  status = gBS->UninstallMultipleProtocolInterfaces(Controller, &gEfiVlanConfigProtocolGuid, &device->VlanConfig,
                                                    nullptr);
  if (EFI_ERROR(status)) return status;
  StopDevice(device);
  gBS->CloseProtocol(Controller, &gEfiSimpleNetworkProtocolGuid, This->DriverBindingHandle, Controller);
  device->Signature = 0;
  FreePool(device);
  return EFI_SUCCESS;
}

}  // namespace

// DeviceOf recognizes the driver's own interface by the VlanSet pointer stored here.
VOID InitVlanConfig(MnpDevice *Device) { Device->VlanConfig = {VlanSet, VlanFind, VlanRemove}; }

}  // namespace mnp

extern "C" EFI_STATUS EFIAPI ManagedNetworkEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  mnp::gBinding = {mnp::Supported, mnp::Start, mnp::Stop, 0x10, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&mnp::gBinding.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                                &mnp::gBinding, nullptr);
}
