// Test driver-health driver: at load it makes one controller, VenHw(...C410), and
// manages it through Driver Binding. The controller's health walks the road a driver can
// ask a boot manager to follow: Repair Required (with a message), then, once repaired,
// Configuration Required (its form, in the driver-health form set, marks it configured
// when opened), then Reconnect Required, and Healthy once it has been started again.
#include "HealthFormStrings.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/guards.h"
#include "efi/hii_package.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_health.h"
#include "efi/protocol/hii_config_access.h"
#include "forms/opcode_buffer.h"
#include "support/hii.h"
#include "health_controller.h"
#include "test_driver.h"

namespace {

// Steps one controller through a fixed sequence of health states kept in gController.Health.
// Repair moves it from Repair Required to Configuration Required, Callback moves it on to
// Reconnect Required when the form opens, and the next Start makes it Healthy. These steps check
// the current state first, so calls out of order change nothing. GetHealthStatus reports the state
// and hands out the message or form that goes with it. The entry point creates the controller, the
// form's handle and the form before it publishes the driver's protocols.
EFI_GUID ControllerGuid = TEST_HEALTH_CONTROLLER_PROTOCOL_GUID;
EFI_GUID BindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;
EFI_GUID Name2Guid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
EFI_GUID HealthGuid = EFI_DRIVER_HEALTH_PROTOCOL_GUID;
EFI_GUID DevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID AccessGuid = EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID;
constexpr EFI_GUID kHealthFormSetGuid =
    EFI_GUID_INIT(0x4296d9f4, 0xf6fc, 0x4dde, 0x86, 0x85, 0x8c, 0xe2, 0xd7, 0x9d, 0x90, 0xf0);
constexpr EFI_STRING_ID kFormTitle = 1, kApply = 2, kRepairMessage = 3;
constexpr EFI_QUESTION_ID kApplyQuestion = 1;

#pragma pack(push, 1)
// Packed so the nodes follow one another without gaps: a 4-byte header and a 16-byte GUID make the
// 20 given as the vendor node's length, and the end node has length 4.
struct ControllerPath {
  EFI_DEVICE_PATH_PROTOCOL Vendor;
  EFI_GUID Guid;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)

ControllerPath gControllerPath = {{1, 4, {20, 0}},
                                  EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc4, 0x10),
                                  {0x7F, 0xFF, {4, 0}}};
// The form has its own handle and so its own path; it differs from the controller's in the last
// GUID byte, since a duplicate path would be refused at install.
ControllerPath gFormPath = {{1, 4, {20, 0}},
                            EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc4, 0x11),
                            {0x7F, 0xFF, {4, 0}}};

// Both the installed protocol interface and the driver's state: readers of the protocol see
// changes at once.
TEST_HEALTH_CONTROLLER_PROTOCOL gController = {EfiDriverHealthStatusRepairRequired, 0};
EFI_HANDLE gControllerHandle = nullptr;
EFI_HANDLE gFormHandle = nullptr;
EFI_HII_HANDLE gHii = nullptr;
EFI_DRIVER_BINDING_PROTOCOL Binding;

const CHAR16 *const DriverNames[2] = {u"Test Health Driver", u"Pilote d'état de test"};
const CHAR16 *const ControllerNames[2] = {u"Test Health Controller", u"Contrôleur d'état de test"};
// The driver creates no children, so naming one gives no texts.
const CHAR16 *const *ControllerTexts(EFI_HANDLE Controller, EFI_HANDLE Child) {
  return Controller == gControllerHandle && Child == nullptr ? ControllerNames : nullptr;
}
using Names = TestComponentNames<DriverNames, ControllerTexts>;

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *interface = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(Controller, &ControllerGuid, &interface, This->DriverBindingHandle, Controller,
                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // Without this close, Start would find the controller already held by this driver.
  gBS->CloseProtocol(Controller, &ControllerGuid, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *interface = nullptr;
  EFI_STATUS status =
      gBS->OpenProtocol(Controller, &ControllerGuid, &interface, This->DriverBindingHandle, Controller,
                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // Counts successful starts. The first gives Starts 1 and leaves Repair Required in place; a
  // start after the repair and the form gives Starts 2 and Healthy.
  ++gController.Starts;
  if (gController.Health == EfiDriverHealthStatusReconnectRequired) gController.Health = EfiDriverHealthStatusHealthy;
  return EFI_SUCCESS;
}

// There are no children to release, so one close undoes Start. Health is left alone, which lets
// Reconnect Required survive until the next Start.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
  return gBS->CloseProtocol(Controller, &ControllerGuid, This->DriverBindingHandle, Controller);
}

EFI_STATUS EFIAPI GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                  EFI_DRIVER_HEALTH_STATUS *Status, EFI_DRIVER_HEALTH_HII_MESSAGE **Messages,
                                  EFI_HII_HANDLE *Form) {
  if (!Status) return EFI_INVALID_PARAMETER;
  // A null Controller asks for the driver's overall health. With a single controller, that is the
  // controller's own state.
  if (Controller == nullptr) {
    *Status = gController.Health;
    return EFI_SUCCESS;
  }
  if (Controller != gControllerHandle || Child != nullptr) return EFI_UNSUPPORTED;
  *Status = gController.Health;
  if (Messages) {
    *Messages = nullptr;
    if (gController.Health == EfiDriverHealthStatusRepairRequired) {
      // The second, zeroed entry ends the list with its null HII handle. The caller owns the pool
      // memory; without memory the list is null and the status is still reported with success.
      auto *list = static_cast<EFI_DRIVER_HEALTH_HII_MESSAGE *>(AllocateZeroPool(2 * sizeof(EFI_DRIVER_HEALTH_HII_MESSAGE)));
      if (list) list[0] = {gHii, kRepairMessage, 0};
      *Messages = list;
    }
  }
  // The form is offered solely while configuration is what the controller waits for; otherwise the
  // caller gets null.
  if (Form) *Form = gController.Health == EfiDriverHealthStatusConfigurationRequired ? gHii : nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Repair(EFI_DRIVER_HEALTH_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                         EFI_DRIVER_HEALTH_REPAIR_NOTIFY Notify) {
  if (Controller != gControllerHandle || Child != nullptr) return EFI_UNSUPPORTED;
  // In a later state there is nothing to repair, so the call succeeds without progress reports and
  // without moving the state back.
  if (gController.Health != EfiDriverHealthStatusRepairRequired) return EFI_SUCCESS;
  if (Notify) {
    // Reports progress as value and limit: 1 of 2, then 2 of 2.
    Notify(1, 2);
    Notify(2, 2);
  }
  gController.Health = EfiDriverHealthStatusConfigurationRequired;
  return EFI_SUCCESS;
}

EFI_DRIVER_HEALTH_PROTOCOL gHealth = {GetHealthStatus, Repair};

// The form has no stored settings. Progress set to the start of Request says that none of it was
// processed; Route does the same for its input.
EFI_STATUS EFIAPI Extract(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Request, const CHAR16 **Progress,
                          EFI_STRING *) {
  if (Progress) *Progress = Request;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI Route(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, const CHAR16 *Configuration, const CHAR16 **Progress) {
  if (Progress) *Progress = Configuration;
  return EFI_NOT_FOUND;
}
// Opening the form is taken as configuring the controller.
EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *, EFI_BROWSER_ACTION Action,
                           EFI_QUESTION_ID Question, UINT8, EFI_IFR_TYPE_VALUE *, EFI_BROWSER_ACTION_REQUEST *) {
  // The state test keeps an early or repeated opening harmless: a form opened before the repair,
  // or once the controller is Healthy, changes nothing.
  if (Action == EFI_BROWSER_ACTION_FORM_OPEN && Question == kApplyQuestion &&
      gController.Health == EfiDriverHealthStatusConfigurationRequired)
    gController.Health = EfiDriverHealthStatusReconnectRequired;
  return EFI_SUCCESS;
}
EFI_HII_CONFIG_ACCESS_PROTOCOL gAccess = {Extract, Route, Callback};

// The configuration form, behind its 32-bit length.
UINT8 *BuildForms() {
  OpcodeBuffer *buf = NewFormsPackageBuffer();
  if (!buf) return nullptr;
  // Carries the first failure along: later appends are skipped through the short circuit, and
  // TakeFormsPackage receives the verdict with the buffer.
  bool ok = true;
  EFI_IFR_FORM_SET set{};
  set.Guid = kHealthFormSetGuid;
  set.FormSetTitle = kFormTitle;
  set.Help = kFormTitle;
  // The form set and the form both open a scope (TRUE), which the two End opcodes at the end
  // close, inner one first.
  ok = ok && AppendRawOpcode(buf, &set, EFI_IFR_FORM_SET_OP, sizeof set, 0, TRUE);
  EFI_IFR_FORM form{};
  form.FormId = 1;
  form.FormTitle = kFormTitle;
  ok = ok && AppendRawOpcode(buf, &form, EFI_IFR_FORM_OP, sizeof form, 0, TRUE);
  ok = ok && CreateActionOpcode(buf, kApplyQuestion, kApply, kApply) && CreateEndOpcode(buf) && CreateEndOpcode(buf);
  return TakeFormsPackage(buf, ok);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI TestHealthDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  // The repair message and the form both need HII, so the driver does not load without it.
  if (EFI_ERROR(LocateHiiServices())) return EFI_NOT_FOUND;
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(&gControllerHandle, &DevicePathGuid, &gControllerPath,
                                                             &ControllerGuid, &gController, nullptr);
  if (EFI_ERROR(status)) return status;
  // The form's handle must exist first, because the package list is published on it.
  status = gBS->InstallMultipleProtocolInterfaces(&gFormHandle, &DevicePathGuid, &gFormPath, &AccessGuid, &gAccess,
                                                  nullptr);
  if (EFI_ERROR(status)) return status;
  PoolPtr<UINT8> forms(BuildForms());
  // gHii must be set before the health protocol is installed: GetHealthStatus hands it out with
  // the message and as the form.
  gHii = forms ? PublishPackageList(&kHealthFormSetGuid, gFormHandle, forms.Get(), HealthFormStrings, nullptr) : nullptr;
  if (!gHii) return EFI_OUT_OF_RESOURCES;
  Binding = {Supported, Start, Stop, 0x10, ImageHandle, ImageHandle};
  return gBS->InstallMultipleProtocolInterfaces(&ImageHandle, &BindingGuid, &Binding, &Name2Guid, &Names::V2,
                                                &HealthGuid, &gHealth, nullptr);
}
