// Test loop driver: at load time it creates two controllers, each started by this driver
// and each holding the other as its child, so the child relation forms a cycle (what a
// faulty bus driver could leave behind). The shell's tree and detail views must stay
// bounded on it. Names in version 2 only; no diagnostics, configuration or Unload.
#include "base/globals.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "test_driver.h"

namespace {

// Builds two controllers whose parent and child links point at each other. The entry point creates
// both nodes, crosses their Partner fields and then publishes Binding; connecting a node makes
// Start open its loop protocol on behalf of the other node as child. Once both are started, a walk
// from A leads to B and back to A. The nodes, paths and protocols are static, so nothing here is
// allocated or freed.
EFI_GUID LoopGuid = TEST_LOOP_PROTOCOL_GUID;
EFI_GUID DevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID BindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;
EFI_GUID Name2Guid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;

#pragma pack(push, 1)
struct LoopPath {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
// The paths differ in the last GUID byte, 0x0a against 0x0b. They must differ, because the install
// call refuses a device path that is already present.
LoopPath Paths[2] = {
    {{{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
      EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc4, 0x0a)},
     {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}},
    {{{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
      EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc4, 0x0b)},
     {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}},
};
// Null at load, so the installs create new handles. NodeOf later recognises the nodes by these
// values.
EFI_HANDLE Nodes[2];
TEST_LOOP_PROTOCOL Loops[2];
const CHAR16 *const NodeNames[2][2] = {{u"Test Loop Node A", u"Noeud de boucle A de test"},
                                       {u"Test Loop Node B", u"Noeud de boucle B de test"}};
const CHAR16 *const DriverNames[2] = {u"Test Loop Driver", u"Pilote de boucle de test"};

EFI_DRIVER_BINDING_PROTOCOL Binding;

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *loop = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &LoopGuid, &loop, This->DriverBindingHandle, Controller,
                                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // Gives back the probing open so that Start can make the same one.
  gBS->CloseProtocol(Controller, &LoopGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  TEST_LOOP_PROTOCOL *loop = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &LoopGuid, reinterpret_cast<VOID **>(&loop),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  VOID *again = nullptr;
  // This second open, with the partner as controller, is the child link. Starting A records B
  // under A, and starting B records A under B.
  gBS->OpenProtocol(Controller, &LoopGuid, &again, This->DriverBindingHandle, loop->Partner,
                    EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  return EFI_SUCCESS;
}

// With children it closes their links; with none it closes the node's own claim. The nodes
// themselves stay installed, so they can be started again.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *Children) {
  for (UINTN n = 0; n < NumberOfChildren; ++n)
    gBS->CloseProtocol(Controller, &LoopGuid, This->DriverBindingHandle, Children[n]);
  if (NumberOfChildren == 0) gBS->CloseProtocol(Controller, &LoopGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

int NodeOf(EFI_HANDLE Handle) {
  for (int i = 0; i < 2; ++i)
    if (Handle != nullptr && Handle == Nodes[i]) return i;
  return -1;
}

// A given child supplies the name: (A, B) gives the texts of node B, (A, null) those of node A. A
// foreign handle in either place gives null.
const CHAR16 *const *NodeTexts(EFI_HANDLE Controller, EFI_HANDLE Child) {
  int node = NodeOf(Child != nullptr ? Child : Controller);
  return NodeOf(Controller) < 0 || node < 0 ? nullptr : NodeNames[node];
}
using Names = TestComponentNames<DriverNames, NodeTexts>;

}  // namespace

extern "C" EFI_STATUS EFIAPI TestCycleDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  for (int i = 0; i < 2; ++i) {
    EFI_STATUS status =
        gBS->InstallMultipleProtocolInterfaces(&Nodes[i], &DevicePathGuid, &Paths[i], &LoopGuid, &Loops[i], nullptr);
    if (EFI_ERROR(status)) return status;
  }
  // Partners need both handles, so they are set after the loop, and before Binding is published so
  // that Start finds them filled.
  Loops[0].Partner = Nodes[1];
  Loops[1].Partner = Nodes[0];
  Binding = {Supported, Start, Stop, 0x01, ImageHandle, ImageHandle};
  EFI_HANDLE handle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&handle, &BindingGuid, &Binding, &Name2Guid, &Names::V2, nullptr);
}
