// The VLAN form: its fixed IFR, and publishing it on a child handle of the controller with
// the controller's MAC address in its help.
#include "VlanStrings.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "forms/form_text.h"
#include "forms/opcode_buffer.h"
#include "network/nic_helpers.h"
#include "support/device_path.h"
#include "support/hii.h"
#include "support/print.h"
#include "vlan_private.h"

namespace vlan {

namespace {

#pragma pack(push, 1)
// Encodes the form as packed IFR opcodes and ties its lifetime to a child handle of the
// controller. Installing makes the child's device path, puts that path and Config Access on a new
// handle, opens VLAN Config on the child's behalf and publishes the forms; the MAC text is added
// at the end and is optional. Uninstalling takes these apart and also serves as the cleanup for a
// half-finished install. The handles and pointers in the private record show what exists, so each
// is cleared once its object is gone.
struct FormSetWithClass {
  EFI_IFR_FORM_SET FormSet;
  EFI_GUID Class;
};
// Written into the package byte for byte, hence the packing. Name has a fixed size of ten
// characters and the terminator, so the opcode's length is simply the size of the struct.
struct VlanVarStore {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 Size;
  CHAR8 Name[11];  // "VlanNvData"
};
// A vendor node is its header and a GUID with no data after it, 20 bytes when packed.
struct VendorNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};
#pragma pack(pop)

// The form text holds "VLAN Configuration (MAC:" and the MAC text within this many
// characters: 32 address bytes as 64 digits with a VLAN suffix fit.
constexpr UINTN kHelpTextChars = 100;

// Appends a number question with a minimum of 0 and a step of 1. Size picks the arm of the union,
// and Maximum must fit in it: anything above 255 would be cut off in the one-byte form.
bool AppendNumeric(OpcodeBuffer *Buf, EFI_QUESTION_ID QuestionId, UINT16 Offset, EFI_STRING_ID Prompt,
                   EFI_STRING_ID Help, UINT8 Size, UINT16 Maximum) {
  EFI_IFR_NUMERIC numeric{};
  numeric.Question.Header.Prompt = Prompt;
  numeric.Question.Header.Help = Help;
  numeric.Question.QuestionId = QuestionId;
  numeric.Question.VarStoreId = kVarStoreId;
  numeric.Question.VarStoreInfo.VarOffset = Offset;
  numeric.Flags = Size;  // decimal display
  UINTN range_bytes = 0;
  if (Size == EFI_IFR_NUMERIC_SIZE_1) {
    numeric.data.u8 = {0, static_cast<UINT8>(Maximum), 1};
    range_bytes = 3;
  } else {
    numeric.data.u16 = {0, Maximum, 1};
    range_bytes = 6;
  }
  // The opcode ends after the arm in use, whose minimum, maximum and step take 3 bytes or 6; the
  // rest of the union must not be written.
  const UINTN length = offsetof(EFI_IFR_NUMERIC, data) + range_bytes;
  return AppendRawOpcode(Buf, &numeric, EFI_IFR_NUMERIC_OP, length, 0, FALSE) != nullptr;
}

}  // namespace

// Appends the opcodes in their final order. After the first failure ok stays false and the
// remaining steps are skipped, and TakeFormsPackage is given the buffer together with that result.
UINT8 *BuildVlanFormsPackage() {
  OpcodeBuffer *buf = NewFormsPackageBuffer();
  if (!buf) return nullptr;
  bool ok = true;
  FormSetWithClass set{};
  set.FormSet.Guid = gVlanFormSetGuid;
  set.FormSet.FormSetTitle = token::Title;
  set.FormSet.Help = token::Help;
  // The low bits of Flags hold the number of class GUIDs after the form set, here the one in
  // Class.
  set.FormSet.Flags = 1;
  set.Class = gEfiHiiPlatformSetupFormsetGuid;
  ok = ok && AppendRawOpcode(buf, &set, EFI_IFR_FORM_SET_OP, sizeof set, 0, TRUE);
  VlanVarStore store{};
  store.Guid = gVlanFormSetGuid;
  store.VarStoreId = kVarStoreId;
  // The store is the size of VlanNvData, the same block that the Config Access code converts, so
  // the question offsets below apply to both.
  store.Size = sizeof(VlanNvData);
  CopyMem(store.Name, "VlanNvData", sizeof store.Name);
  ok = ok && AppendRawOpcode(buf, &store, EFI_IFR_VARSTORE_OP, sizeof store, 0, FALSE);

  // Form 2, the entry: a reference into form 1 whose callback refreshes the list.
  EFI_IFR_FORM entry{};
  entry.FormId = kEntryFormId;
  entry.FormTitle = token::Title;
  ok = ok && AppendRawOpcode(buf, &entry, EFI_IFR_FORM_OP, sizeof entry, 0, TRUE);
  ok = ok && CreateGotoOpcode(buf, kMainFormId, token::EnterPrompt, token::EnterHelp, EFI_IFR_FLAG_CALLBACK,
                              kEnterQuestion);
  // Closes the scope opened by the entry form; the form set's own scope stays open for the next
  // form.
  ok = ok && CreateEndOpcode(buf);

  EFI_IFR_FORM main{};
  main.FormId = kMainFormId;
  main.FormTitle = token::MainTitle;
  ok = ok && AppendRawOpcode(buf, &main, EFI_IFR_FORM_OP, sizeof main, 0, TRUE);
  ok = ok && CreateSubtitleOpcode(buf, token::CreateSubtitle, FALSE);
  // The offset ties the question to its field in VlanNvData, and the size flag must match that
  // field's width. 4094 is the highest usable VLAN ID, as 4095 is reserved.
  ok = ok && AppendNumeric(buf, kVlanIdQuestion, offsetof(VlanNvData, VlanId), token::VlanIdPrompt,
                           token::VlanIdHelp, EFI_IFR_NUMERIC_SIZE_2, 4094);
  // The priority is a three-bit value, hence 0 to 7 in a single byte.
  ok = ok && AppendNumeric(buf, kPriorityQuestion, offsetof(VlanNvData, Priority), token::PriorityPrompt,
                           token::PriorityHelp, EFI_IFR_NUMERIC_SIZE_1, 7);
  // The action is created without the callback flag, so it is set in the opcode just appended;
  // without it the browser would not call VlanFormCallback for this question.
  if (UINT8 *add = ok ? CreateActionOpcode(buf, kAddQuestion, token::AddPrompt, token::AddHelp) : nullptr)
    reinterpret_cast<EFI_IFR_ACTION *>(add)->Question.Flags = EFI_IFR_FLAG_CALLBACK;
  else
    ok = false;
  ok = ok && CreateSubtitleOpcode(buf, token::Empty, FALSE);
  ok = ok && CreateSubtitleOpcode(buf, token::ListSubtitle, FALSE);
  // The two labels enclose an empty span, as the fixed package holds no entry for any VLAN.
  ok = ok && CreateLabelOpcode(buf, kListStartLabel) && CreateLabelOpcode(buf, kListEndLabel);
  if (UINT8 *remove = ok ? CreateActionOpcode(buf, kRemoveQuestion, token::RemovePrompt, token::RemoveHelp) : nullptr)
    reinterpret_cast<EFI_IFR_ACTION *>(remove)->Question.Flags = EFI_IFR_FLAG_CALLBACK;
  else
    ok = false;
  // Two ends: one for the main form and one for the form set.
  ok = ok && CreateEndOpcode(buf) && CreateEndOpcode(buf);
  return TakeFormsPackage(buf, ok);
}

// On failure nothing stays installed or allocated that a later UninstallVlanForm would have to
// undo. Private must come with its controller handle, parent path and ConfigAccess filled in, and
// with ChildHandle null so that a new handle is made.
EFI_STATUS InstallVlanForm(EFI_DRIVER_BINDING_PROTOCOL *Binding, VlanConfigPrivate *Private) {
  VendorNode node{};
  // The length is stored as two bytes, low byte first; 20 fits in the low one.
  node.Header = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VendorNode), 0}};
  node.Guid = gVlanFormSetGuid;
  Private->ChildDevicePath = AppendDeviceNode(Private->ParentDevicePath, &node.Header);
  if (!Private->ChildDevicePath) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(&Private->ChildHandle, &gEfiDevicePathProtocolGuid,
                                                             Private->ChildDevicePath, &gEfiHiiConfigAccessProtocolGuid,
                                                             &Private->ConfigAccess, nullptr);
  if (EFI_ERROR(status)) {
    FreePool(Private->ChildDevicePath);
    Private->ChildDevicePath = nullptr;
    Private->ChildHandle = nullptr;
    return status;
  }
  VOID *interface = nullptr;
  // Records the child as a user of the controller's protocol. This link makes it a child in the
  // driver model, so that it is passed to VlanStop as one.
  status = gBS->OpenProtocol(Private->ControllerHandle, &gEfiVlanConfigProtocolGuid, &interface,
                             Binding->DriverBindingHandle, Private->ChildHandle,
                             EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  PoolPtr<UINT8> forms(BuildVlanFormsPackage());
  if (!EFI_ERROR(status) && forms)
    Private->HiiHandle = PublishPackageList(&gVlanFormSetGuid, Private->ChildHandle, forms.Get(), VlanStrings, nullptr);
  // Reached with the child's protocols installed, so the full uninstall is needed. A missing
  // package or HII handle has no status of its own and is reported as out of resources.
  if (EFI_ERROR(status) || !Private->HiiHandle) {
    UninstallVlanForm(Binding, Private);
    return EFI_ERROR(status) ? status : EFI_OUT_OF_RESOURCES;
  }

  // The MAC in the help, so that the device manager tells the controllers apart.
  if (!EFI_ERROR(BuildMacText(Private->ControllerHandle, &Private->MacString))) {
    CHAR16 text[kHelpTextChars];
    FormatTextBuffer(text, sizeof text, u"VLAN Configuration (MAC:%s)", Private->MacString);
    SetStringInAllLanguages(Private->HiiHandle, token::Help, text);
    SetStringInAllLanguages(Private->HiiHandle, token::MainTitle, text);
  }
  return EFI_SUCCESS;
}

// Can run again after it has succeeded: with ChildHandle null the protocol steps are skipped.
// VlanStop depends on this, since it calls here for the child and once more for the controller.
EFI_STATUS UninstallVlanForm(EFI_DRIVER_BINDING_PROTOCOL *Binding, VlanConfigPrivate *Private) {
  if (Private->ChildHandle) {
    gBS->CloseProtocol(Private->ControllerHandle, &gEfiVlanConfigProtocolGuid, Binding->DriverBindingHandle,
                       Private->ChildHandle);
    EFI_STATUS status = gBS->UninstallMultipleProtocolInterfaces(
        Private->ChildHandle, &gEfiDevicePathProtocolGuid, Private->ChildDevicePath,
        &gEfiHiiConfigAccessProtocolGuid, &Private->ConfigAccess, nullptr);
    if (EFI_ERROR(status)) {
      VOID *interface = nullptr;
      // The child remains, so its link to the controller is opened again. The record is kept
      // whole, and the stop can be tried again later.
      gBS->OpenProtocol(Private->ControllerHandle, &gEfiVlanConfigProtocolGuid, &interface,
                        Binding->DriverBindingHandle, Private->ChildHandle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      return status;
    }
    Private->ChildHandle = nullptr;
  }
  // Freed after the protocols are gone, because until then the child handle's device path
  // interface is this very memory.
  FreePool(Private->ChildDevicePath);
  Private->ChildDevicePath = nullptr;
  FreePool(Private->MacString);
  Private->MacString = nullptr;
  if (Private->HiiHandle) WithdrawPackageList(Private->HiiHandle);
  Private->HiiHandle = nullptr;
  return EFI_SUCCESS;
}

}  // namespace vlan
