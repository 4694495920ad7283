// The form's list of the controller's VLANs, and the reconnect after a change.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "forms/form_sets.h"
#include "forms/form_text.h"
#include "forms/opcode_buffer.h"
#include "support/device_path.h"
#include "support/print.h"
#include "vlan_private.h"

namespace vlan {

namespace {

#pragma pack(push, 1)
// One VLAN's device path node: four header bytes, then the id, 6 bytes in all, which is the length
// ReconnectVlan stores in the header. Padding would spoil the byte-for-byte match in
// HandleWithPath.
struct VlanNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VlanId;
};
#pragma pack(pop)

// The handle whose device path is exactly Path, or null.
EFI_HANDLE HandleWithPath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiDevicePathProtocolGuid, nullptr, &count, &handles)))
    return nullptr;
  const UINTN size = GetDevicePathSize(Path);
  EFI_HANDLE found = nullptr;
  for (UINTN i = 0; i < count && !found; ++i) {
    EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
    // The sizes are compared first so that CompareMem stays within both paths. A longer path that
    // merely begins with Path does not match.
    if (path && GetDevicePathSize(path) == size && CompareMem(path, Path, size) == 0) found = handles[i];
  }
  gBS->FreePool(handles);
  return found;
}

}  // namespace

VOID RefreshVlanList(VlanConfigPrivate *Private) {
  UINT16 count = 0;
  EFI_VLAN_FIND_DATA *entries = nullptr;
  // A failed Find counts as an empty table. The form is still updated, so the old rows disappear.
  if (EFI_ERROR(Private->VlanConfig->Find(Private->VlanConfig, nullptr, &count, &entries))) {
    count = 0;
    entries = nullptr;
  }
  // VlanId in the record and VlanList in the form's store both hold kMaxListedVlans elements; a
  // longer table is cut to fit them.
  if (count > kMaxListedVlans) count = kMaxListedVlans;

  OpcodeBuffer *start = NewOpcodeBuffer();
  OpcodeBuffer *end = NewOpcodeBuffer();
  bool ok = start && end && CreateLabelOpcode(start, kListStartLabel) && CreateLabelOpcode(end, kListEndLabel);
  UINT16 listed = 0;
  for (UINT16 i = 0; ok && i < count; ++i) {
    CHAR16 text[40];
    FormatTextBuffer(text, sizeof text, u"  VLAN ID:%4d, Priority:%d", static_cast<UINTN>(entries[i].VlanId),
                     static_cast<UINTN>(entries[i].Priority));
    const EFI_STRING_ID prompt = SetStringInAllLanguages(Private->HiiHandle, 0, text);
    // Row i has the same index in its question id, its store byte and its VlanId slot. Row 4 gets
    // question 7 and store offset 7, because VlanList follows a two-byte id and a one-byte
    // priority.
    ok = prompt != 0 && CreateCheckBoxOpcode(start, static_cast<EFI_QUESTION_ID>(kListQuestionBase + i),
                                             static_cast<UINT16>(offsetof(VlanNvData, VlanList) + i), prompt,
                                             token::RowHelp, 0, 0);
    if (ok) Private->VlanId[listed++] = entries[i].VlanId;
  }
  Private->NumberOfVlan = listed;
  // If any row could not be built, the form is left with the rows it had.
  if (ok) UpdateFormBetweenLabels(Private->HiiHandle, &gVlanFormSetGuid, kMainFormId, start, end);
  if (start) FreeOpcodeBuffer(start);
  if (end) FreeOpcodeBuffer(end);
  if (entries) gBS->FreePool(entries);
}

VOID ReconnectVlan(VlanConfigPrivate *Private, UINT16 VlanId, BOOLEAN ControllerOnly) {
  EFI_HANDLE target = Private->ControllerHandle;
  if (!ControllerOnly) {
    VlanNode node{};
    node.Header = {MESSAGING_DEVICE_PATH, MSG_VLAN_DP, {sizeof(VlanNode), 0}};
    node.VlanId = VlanId;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(AppendDeviceNode(Private->ParentDevicePath, &node.Header));
    if (path) {
      // Without a path or a matching handle, target stays the controller.
      if (EFI_HANDLE handle = HandleWithPath(path.Get())) target = handle;
    }
  }
  gBS->ConnectController(target, nullptr, nullptr, TRUE);
}

}  // namespace vlan
