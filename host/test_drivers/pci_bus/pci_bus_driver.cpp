// Test PCI bus driver: at load time it creates a host bridge controller, PciRoot(0x1);
// started on it, it creates one child per function behind the bridge (a SATA, a serial
// and an Ethernet controller), publishes the bridge's setup form with a Config Access
// instance, and offers names, diagnostics and configuration in both protocol versions.
// It has no Unload routine.
#include "BridgeFormStrings.h"
#include "base/globals.h"
#include "base/pool.h"
#include "efi/hii_ifr.h"
#include "efi/hii_package.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_configuration2.h"
#include "efi/protocol/driver_diagnostics2.h"
#include "efi/protocol/hii_config_access.h"
#include "support/device_path.h"
#include "support/hii.h"
#include "test_driver.h"

namespace {

// Enumerates a fixed table of PCI functions as children of a host bridge it creates itself. Start
// puts a BusPrivate record on the bridge, publishes the form and fills one Child slot per table
// entry. Stop, naming, diagnostics and configuration reach the slots through PrivateOf, and slot i
// belongs to table entry i throughout. Children are stopped before the bridge, since the record
// stores their live interfaces. The version 1 and version 2 protocols share the same helpers and
// differ in the language format they pass.
EFI_GUID BridgeGuid = TEST_HOST_BRIDGE_PROTOCOL_GUID;
EFI_GUID PciDeviceGuid = TEST_PCI_DEVICE_PROTOCOL_GUID;
EFI_GUID DevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID BindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;
EFI_GUID NameGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;
EFI_GUID Name2Guid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
EFI_GUID DiagGuid = EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID;
EFI_GUID Diag2Guid = EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID;
EFI_GUID ConfigGuid = EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID;
EFI_GUID Config2Guid = EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID;
EFI_GUID ConfigAccessGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;
// The driver's record on the bridge it manages.
EFI_GUID PrivateGuid = EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc1, 0x01);
// Identifies both the form set inside BridgeForm and the package list it is published in.
EFI_GUID FormSetGuid = EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc1, 0x02);

// A template for one child: Start copies Device into the child's slot, while Names, English then
// French, is used in place.
struct Function {
  TEST_PCI_DEVICE_PROTOCOL Device;
  const CHAR16 *Names[2];
};
// Fields run vendor, device ID, base class, subclass, device number, function number. The position
// in this table links a child to its names, so an entry can be added without other changes. The
// communication entry is the one the test console driver accepts.
const Function Functions[] = {
    {{0x1b36, 0x0010, TestClassStorage, 0x06, 0, 0}, {u"Test SATA Controller", u"Contrôleur SATA de test"}},
    {{0x1b36, 0x0002, TestClassCommunication, 0x00, 1, 0}, {u"Test Serial Controller", u"Contrôleur série de test"}},
    {{0x1b36, 0x000d, TestClassNetwork, 0x00, 2, 0}, {u"Test Ethernet Controller", u"Contrôleur Ethernet de test"}},
};
// Three for the table above; it sizes BusPrivate.Children and is reported as the bridge's
// DeviceCount.
constexpr UINTN FunctionCount = sizeof(Functions) / sizeof(Functions[0]);
const CHAR16 *const BridgeNames[2] = {u"Test PCI Host Bridge", u"Pont hôte PCI de test"};
const CHAR16 *const DriverNames[2] = {u"Test PCI Bus Driver", u"Pilote de bus PCI de test"};

// A slot for one child. Handle is null when the slot is empty; Device is the very interface
// installed on the child, so the slot cannot move while the child exists. Path is pool memory the
// slot owns.
struct Child {
  EFI_HANDLE Handle;
  TEST_PCI_DEVICE_PROTOCOL Device;
  EFI_DEVICE_PATH_PROTOCOL *Path;
};
// Allocated zeroed, so slots start empty and Form starts null. Form stays null when the form could
// not be published, and Stop tests for that. ConfigAccess is installed on the bridge from inside
// this block.
struct BusPrivate {
  Child Children[FunctionCount];
  EFI_HII_HANDLE Form;
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
};

#pragma pack(push, 1)
struct FormPackage {
  UINT32 Length;  // counts itself, as PublishPackageList takes packages
  EFI_HII_PACKAGE_HEADER Header;
  EFI_IFR_FORM_SET FormSet;
  EFI_IFR_FORM Form;
  EFI_IFR_END EndForm;
  EFI_IFR_END EndFormSet;
};
#pragma pack(pop)
// The package header counts the package without the leading 32-bit Length. With the standard
// packed layouts that is 4 + 23 + 6 + 2 + 2 = 37, against 41 in Length.
constexpr UINT32 FormPackageSize = sizeof(FormPackage) - 4;
// An empty form set: title string 2, help string 3, and one form with ID 1 and title string 4. The
// scope bit set on the form set and on the form is matched by the two End opcodes.
const FormPackage BridgeForm = {
    sizeof(FormPackage),
    {FormPackageSize, EFI_HII_PACKAGE_FORMS},
    {{EFI_IFR_FORM_SET_OP, sizeof(EFI_IFR_FORM_SET), 1}, FormSetGuid, 2, 3, 0},
    {{EFI_IFR_FORM_OP, sizeof(EFI_IFR_FORM), 1}, 1, 4},
    {{EFI_IFR_END_OP, sizeof(EFI_IFR_END), 0}},
    {{EFI_IFR_END_OP, sizeof(EFI_IFR_END), 0}},
};

EFI_DRIVER_BINDING_PROTOCOL Binding;
// Null at load, so the entry point's install creates the bridge's handle and stores it here.
EFI_HANDLE Bridge;
TEST_HOST_BRIDGE_PROTOCOL BridgeProtocol = {0, FunctionCount};

// Gives the record of a started bridge, or null for a controller this driver does not run. The
// GET_PROTOCOL open needs no matching close.
BusPrivate *PrivateOf(EFI_HANDLE Controller) {
  BusPrivate *priv = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &PrivateGuid, reinterpret_cast<VOID **>(&priv),
                                  Binding.DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return priv;
}

// The bridge form has no storage: nothing to extract or route.
EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Request, const CHAR16 **Progress,
                                EFI_STRING *Results) {
  if (Progress == nullptr || Results == nullptr) return EFI_INVALID_PARAMETER;
  *Progress = Request;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Configuration,
                              const CHAR16 **Progress) {
  if (Configuration == nullptr || Progress == nullptr) return EFI_INVALID_PARAMETER;
  *Progress = Configuration;
  return EFI_NOT_FOUND;
}
// The form contains no questions, so there is no action to handle.
EFI_STATUS EFIAPI FormCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION, EFI_QUESTION_ID, UINT8,
                               EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  return EFI_UNSUPPORTED;
}

// The BY_DRIVER open tests both that the bridge protocol is there and that no driver holds it. It
// is closed at once so that Start can repeat it.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *bridge = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &BridgeGuid, &bridge, This->DriverBindingHandle, Controller,
                                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  gBS->CloseProtocol(Controller, &BridgeGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

// Fails when the bridge cannot be claimed or recorded. After that, the form and the children are
// optional: a failure there leaves a null Form or an empty slot, and the bridge still counts as
// started.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *bridge = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &BridgeGuid, &bridge, This->DriverBindingHandle, Controller,
                                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  auto *priv = static_cast<BusPrivate *>(AllocateZeroPool(sizeof(BusPrivate)));
  EFI_HANDLE controller = Controller;
  // Without the record, Stop could not find its state, so the start is abandoned and the claim on
  // the bridge released.
  if (priv == nullptr ||
      EFI_ERROR(gBS->InstallProtocolInterface(&controller, &PrivateGuid, EFI_NATIVE_INTERFACE, priv))) {
    FreePool(priv);
    gBS->CloseProtocol(Controller, &BridgeGuid, This->DriverBindingHandle, Controller);
    return EFI_OUT_OF_RESOURCES;
  }
  priv->ConfigAccess = {ExtractConfig, RouteConfig, FormCallback};
  // The callbacks are in place before this install makes them callable. The form is published
  // after it, on the same handle, and is left out if the install failed.
  if (!EFI_ERROR(
          gBS->InstallProtocolInterface(&controller, &ConfigAccessGuid, EFI_NATIVE_INTERFACE, &priv->ConfigAccess)))
    priv->Form = PublishPackageList(&FormSetGuid, Controller, BridgeFormStrings, &BridgeForm, nullptr);

  for (UINTN i = 0; i < FunctionCount; ++i) {
    Child &child = priv->Children[i];
    // The child gets its own copy, because the table is const and the installed interface is not.
    child.Device = Functions[i].Device;
    // The node takes the function number before the device number: the serial entry, device 1 and
    // function 0, becomes Pci(0x1,0x0).
    PCI_DEVICE_PATH node{
        {HARDWARE_DEVICE_PATH, HW_PCI_DP, {sizeof(PCI_DEVICE_PATH), 0}}, child.Device.Function, child.Device.Device};
    child.Path = TestChildPath(Controller, &node.Header);
    // Handle is still null here, so the slot counts as empty and the remaining functions are still
    // tried.
    if (child.Path == nullptr) continue;
    if (EFI_ERROR(gBS->InstallMultipleProtocolInterfaces(&child.Handle, &DevicePathGuid, child.Path, &PciDeviceGuid,
                                                         &child.Device, nullptr))) {
      FreePool(child.Path);
      // Clears the freed Path along with the rest, leaving the slot as it was before the attempt.
      child = {};
      continue;
    }
    // Registers the child under the bridge. DisconnectController uses these opens to find the
    // children it passes to Stop.
    gBS->OpenProtocol(Controller, &BridgeGuid, &bridge, This->DriverBindingHandle, child.Handle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  return EFI_SUCCESS;
}

// Removes one child and empties its slot. The parent link is closed first; if the protocols cannot
// be removed, it is opened again and the slot keeps its contents, so the child is intact for
// another attempt.
EFI_STATUS StopChild(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, Child &child) {
  gBS->CloseProtocol(Controller, &BridgeGuid, This->DriverBindingHandle, child.Handle);
  if (EFI_ERROR(gBS->UninstallMultipleProtocolInterfaces(child.Handle, &DevicePathGuid, child.Path, &PciDeviceGuid,
                                                         &child.Device, nullptr))) {
    VOID *bridge = nullptr;
    gBS->OpenProtocol(Controller, &BridgeGuid, &bridge, This->DriverBindingHandle, child.Handle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    return EFI_DEVICE_ERROR;
  }
  // The path was an installed interface until the call above, so it may be freed from here on.
  // Clearing the slot then lets the bridge itself be stopped.
  FreePool(child.Path);
  child = {};
  return EFI_SUCCESS;
}

// Called first with the children to remove, then with none to release the bridge. For three
// children that means one call with three handles, followed by one with NumberOfChildren 0.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *Children) {
  BusPrivate *priv = PrivateOf(Controller);
  if (priv == nullptr) return EFI_DEVICE_ERROR;
  if (NumberOfChildren == 0) {
    for (Child &child : priv->Children)
      if (child.Handle != nullptr) return EFI_DEVICE_ERROR;  // the children go first
    // Teardown runs against the order of Start: the form goes before the Config Access instance
    // that serves it, and both protocols leave the handle before the record holding them is freed.
    if (priv->Form != nullptr) WithdrawPackageList(priv->Form);
    gBS->UninstallProtocolInterface(Controller, &ConfigAccessGuid, &priv->ConfigAccess);
    gBS->UninstallProtocolInterface(Controller, &PrivateGuid, priv);
    FreePool(priv);
    gBS->CloseProtocol(Controller, &BridgeGuid, This->DriverBindingHandle, Controller);
    return EFI_SUCCESS;
  }
  // One child that will not stop does not keep the others from being tried; the failure is
  // reported at the end. Handles that match no slot are ignored.
  BOOLEAN failed = FALSE;
  for (UINTN n = 0; n < NumberOfChildren; ++n)
    for (Child &child : priv->Children)
      if (child.Handle != nullptr && child.Handle == Children[n] && EFI_ERROR(StopChild(This, Controller, child)))
        failed = TRUE;
  return failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

// Whether Controller (and Child, when given) is one this driver manages.
EFI_STATUS CheckManaged(EFI_HANDLE Controller, EFI_HANDLE Child, const Function **Which) {
  // Null is a caller's mistake and gets its own status; a controller without a record, or an
  // unknown child, is EFI_UNSUPPORTED.
  if (Controller == nullptr) return EFI_INVALID_PARAMETER;
  BusPrivate *priv = PrivateOf(Controller);
  if (priv == nullptr) return EFI_UNSUPPORTED;
  *Which = nullptr;
  // Success with Which still null means the bridge itself, which is how FunctionTexts chooses
  // between bridge and child names.
  if (Child == nullptr) return EFI_SUCCESS;
  // Child is not null at this point, so an empty slot cannot match. The slot index doubles as the
  // index into Functions.
  for (UINTN i = 0; i < FunctionCount; ++i)
    if (priv->Children[i].Handle == Child) {
      *Which = &Functions[i];
      return EFI_SUCCESS;
    }
  return EFI_UNSUPPORTED;
}

// Name lookup for the Names template: the Ethernet child's handle gives the third entry's names, a
// null Child the bridge's, and an unmanaged handle gives null, hence EFI_UNSUPPORTED.
const CHAR16 *const *FunctionTexts(EFI_HANDLE Controller, EFI_HANDLE Child) {
  const Function *which = nullptr;
  if (EFI_ERROR(CheckManaged(Controller, Child, &which))) return nullptr;
  return which != nullptr ? which->Names : BridgeNames;
}
using Names = TestComponentNames<DriverNames, FunctionTexts>;

// Common body of both diagnostics versions. The check keeps foreign handles out; which child it
// found does not matter, so the bridge and its children get the same outcome.
EFI_STATUS Diagnose(EFI_HANDLE Controller, EFI_HANDLE Child, EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language,
                    BOOLEAN Iso, EFI_GUID **ErrorType, UINTN *Size, CHAR16 **Buffer) {
  const Function *which = nullptr;
  EFI_STATUS status = CheckManaged(Controller, Child, &which);
  if (EFI_ERROR(status)) return status;
  // The bridge's loopback fails its manufacturing test.
  return TestRunDiagnostics(Type, Language, Iso, TRUE, ErrorType, Size, Buffer);
}
EFI_STATUS EFIAPI RunDiagnostics(EFI_DRIVER_DIAGNOSTICS_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                 EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language, EFI_GUID **ErrorType,
                                 UINTN *Size, CHAR16 **Buffer) {
  // TRUE reads Language as a three-letter code such as "fra"; RunDiagnostics2 passes FALSE for the
  // "fr-FR" form.
  return Diagnose(Controller, Child, Type, Language, TRUE, ErrorType, Size, Buffer);
}
EFI_STATUS EFIAPI RunDiagnostics2(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                  EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language, EFI_GUID **ErrorType,
                                  UINTN *Size, CHAR16 **Buffer) {
  return Diagnose(Controller, Child, Type, Language, FALSE, ErrorType, Size, Buffer);
}

// Common body of SetOptions and SetOptions2. A null Controller means the driver as a whole and
// skips the check, so Child is ignored in that case.
EFI_STATUS SetOptionsOf(EFI_HANDLE Controller, EFI_HANDLE Child, const CHAR8 *Language, BOOLEAN Iso,
                        EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  const Function *which = nullptr;
  if (Controller != nullptr) {
    EFI_STATUS status = CheckManaged(Controller, Child, &which);
    if (EFI_ERROR(status)) return status;
  }
  return TestSetOptions(Language, Iso, Action);
}
// Nothing is stored that could be invalid, so the answer is whether the driver manages the
// handles.
EFI_STATUS OptionsValidOf(EFI_HANDLE Controller, EFI_HANDLE Child) {
  const Function *which = nullptr;
  return CheckManaged(Controller, Child, &which);
}
// Needs a managed controller: unlike SetOptionsOf, it rejects null with EFI_INVALID_PARAMETER.
// Type 1, for example, asks for the controller to be stopped.
EFI_STATUS ForceDefaultsOf(EFI_HANDLE Controller, EFI_HANDLE Child, UINT32 Type,
                           EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  const Function *which = nullptr;
  EFI_STATUS status = CheckManaged(Controller, Child, &which);
  if (EFI_ERROR(status)) return status;
  return TestForceDefaults(Type, Action);
}
EFI_STATUS EFIAPI SetOptions(EFI_DRIVER_CONFIGURATION_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                             const CHAR8 *Language, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  return SetOptionsOf(Controller, Child, Language, TRUE, Action);
}
EFI_STATUS EFIAPI OptionsValid(EFI_DRIVER_CONFIGURATION_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child) {
  return OptionsValidOf(Controller, Child);
}
EFI_STATUS EFIAPI ForceDefaults(EFI_DRIVER_CONFIGURATION_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                UINT32 Type, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  return ForceDefaultsOf(Controller, Child, Type, Action);
}
EFI_STATUS EFIAPI SetOptions2(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                              const CHAR8 *Language, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  return SetOptionsOf(Controller, Child, Language, FALSE, Action);
}
EFI_STATUS EFIAPI OptionsValid2(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child) {
  return OptionsValidOf(Controller, Child);
}
EFI_STATUS EFIAPI ForceDefaults2(EFI_DRIVER_CONFIGURATION2_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                 UINT32 Type, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  return ForceDefaultsOf(Controller, Child, Type, Action);
}

// Language lists and callbacks go in pairs: the version 1 tables advertise "engfra" and the
// version 2 tables "en-US;fr-FR". Mixing them would advertise codes the callbacks then look up in
// the other format.
EFI_DRIVER_DIAGNOSTICS_PROTOCOL Diag = {RunDiagnostics, const_cast<CHAR8 *>(TestIsoLanguages)};
EFI_DRIVER_DIAGNOSTICS2_PROTOCOL Diag2 = {RunDiagnostics2, const_cast<CHAR8 *>(TestRfcLanguages)};
EFI_DRIVER_CONFIGURATION_PROTOCOL Config = {SetOptions, OptionsValid, ForceDefaults,
                                            const_cast<CHAR8 *>(TestIsoLanguages)};
EFI_DRIVER_CONFIGURATION2_PROTOCOL Config2 = {SetOptions2, OptionsValid2, ForceDefaults2,
                                              const_cast<CHAR8 *>(TestRfcLanguages)};

#pragma pack(push, 1)
// Packed so that the end node directly follows the ACPI node, as a walk by node length expects.
struct BridgePath {
  ACPI_HID_DEVICE_PATH Root;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
// 0x0a0341d0 is the compressed EISA form of PNP0A03, a PCI root bridge: 0x41d0 encodes PNP and
// 0x0a03 the product number. With UID 1 the path reads PciRoot(0x1).
BridgePath BridgeDevicePath = {
    {{ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, 0x0a0341d0, 1},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}},
};

}  // namespace

extern "C" EFI_STATUS EFIAPI TestPciBusDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  // The result is not tested, so loading goes on whether or not HII services are found; the form
  // is an optional part of Start.
  LocateHiiServices();
  // The bridge is created here and not in Start, so that a controller exists for the driver to be
  // connected to.
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(&Bridge, &DevicePathGuid, &BridgeDevicePath, &BridgeGuid,
                                                             &BridgeProtocol, nullptr);
  if (EFI_ERROR(status)) return status;
  Binding = {Supported, Start, Stop, 0x10, ImageHandle, ImageHandle};
  // A local copy is passed because the install call takes a handle's address; being non-null, it
  // puts the protocols on the image handle. Binding is filled before this, since it can be called
  // once published.
  EFI_HANDLE handle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&handle, &BindingGuid, &Binding, &NameGuid, &Names::V1, &Name2Guid,
                                                &Names::V2, &DiagGuid, &Diag, &Diag2Guid, &Diag2, &ConfigGuid, &Config,
                                                &Config2Guid, &Config2, nullptr);
}
