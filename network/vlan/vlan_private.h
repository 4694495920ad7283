// Tagwell's record of one managed network controller, the form's store and ids, and the
// routines the driver's parts share.
#pragma once
#include "base/container_of.h"
#include "efi/hii_package.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/hii_config_access.h"
#include "efi/protocol/vlan_config.h"

namespace vlan {

inline constexpr UINT32 kPrivateSignature = 'V' | ('C' << 8) | ('P' << 16) | (static_cast<UINT32>('D') << 24);
inline constexpr UINT16 kMaxListedVlans = 100;

// The form set, the store and the child's vendor node share one GUID.
inline constexpr EFI_GUID gVlanFormSetGuid =
    EFI_GUID_INIT(0xd79df6b0, 0xef44, 0x43bd, 0x97, 0x97, 0x43, 0xe9, 0x3b, 0xcf, 0x5f, 0xa8);
// Installed on each managed controller, with the record as its interface.
inline constexpr EFI_GUID gVlanNicMarkerGuid =
    EFI_GUID_INIT(0xe4f61863, 0xfe2c, 0x4b56, 0xa8, 0xf4, 0x08, 0x51, 0x9b, 0xc4, 0x39, 0xdf);

#pragma pack(push, 1)
// The form's variable store "VlanNvData", store id 1.
struct VlanNvData {
  UINT16 VlanId;
  UINT8 Priority;
  UINT8 VlanList[kMaxListedVlans];  // non-zero: remove that row
  UINT8 Reserved;
};
#pragma pack(pop)
static_assert(sizeof(VlanNvData) == 104);

inline constexpr EFI_VARSTORE_ID kVarStoreId = 1;
inline constexpr EFI_FORM_ID kMainFormId = 1;
inline constexpr EFI_FORM_ID kEntryFormId = 2;
inline constexpr EFI_QUESTION_ID kVlanIdQuestion = 0x0001;
inline constexpr EFI_QUESTION_ID kPriorityQuestion = 0x0002;
inline constexpr EFI_QUESTION_ID kListQuestionBase = 0x0003;  // one check box per row
inline constexpr EFI_QUESTION_ID kAddQuestion = 0x1000;
inline constexpr EFI_QUESTION_ID kRemoveQuestion = 0x2000;
inline constexpr EFI_QUESTION_ID kEnterQuestion = 0x3000;
inline constexpr UINT16 kListStartLabel = 0x0001;
inline constexpr UINT16 kListEndLabel = 0xFFFF;

// String ids of strings/vlan.toml used from code.
namespace token {
inline constexpr EFI_STRING_ID Title = 2;
inline constexpr EFI_STRING_ID Help = 3;
inline constexpr EFI_STRING_ID EnterPrompt = 4;
inline constexpr EFI_STRING_ID MainTitle = 5;
inline constexpr EFI_STRING_ID EnterHelp = 6;
inline constexpr EFI_STRING_ID CreateSubtitle = 7;
inline constexpr EFI_STRING_ID VlanIdPrompt = 8;
inline constexpr EFI_STRING_ID PriorityPrompt = 9;
inline constexpr EFI_STRING_ID AddPrompt = 10;
inline constexpr EFI_STRING_ID AddHelp = 11;
inline constexpr EFI_STRING_ID ListSubtitle = 12;
inline constexpr EFI_STRING_ID RemovePrompt = 13;
inline constexpr EFI_STRING_ID RowHelp = 14;
inline constexpr EFI_STRING_ID RemoveHelp = 15;
inline constexpr EFI_STRING_ID Empty = 16;
inline constexpr EFI_STRING_ID VlanIdHelp = 17;
inline constexpr EFI_STRING_ID PriorityHelp = 18;
}  // namespace token

struct VlanConfigPrivate {
  UINT32 Signature;  // kPrivateSignature
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
  EFI_HII_HANDLE HiiHandle;
  EFI_HANDLE ChildHandle;  // carries ChildDevicePath and ConfigAccess
  EFI_DEVICE_PATH_PROTOCOL *ChildDevicePath;  // owned
  EFI_HANDLE ControllerHandle;
  EFI_HANDLE ImageHandle;
  EFI_DEVICE_PATH_PROTOCOL *ParentDevicePath;  // the controller's own
  EFI_VLAN_CONFIG_PROTOCOL *VlanConfig;
  CHAR16 *MacString;  // owned
  UINT16 NumberOfVlan;
  UINT16 VlanId[kMaxListedVlans];
};

inline VlanConfigPrivate *PrivateOf(const EFI_HII_CONFIG_ACCESS_PROTOCOL *Access) {
  return ContainerOf(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(Access), &VlanConfigPrivate::ConfigAccess);
}

// The Config Access members.
EFI_STATUS EFIAPI VlanExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Request,
                                    const CHAR16 **Progress, CHAR16 **Results);
EFI_STATUS EFIAPI VlanRouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const CHAR16 *Configuration,
                                  const CHAR16 **Progress);
EFI_STATUS EFIAPI VlanFormCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                   EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                   EFI_BROWSER_ACTION_REQUEST *ActionRequest);

// The fixed forms package, behind its 32-bit length as PublishPackageList takes it; a pool
// buffer, or null.
UINT8 *BuildVlanFormsPackage();
// Publishes the form on a new child handle of the controller; undone whole on failure.
EFI_STATUS InstallVlanForm(EFI_DRIVER_BINDING_PROTOCOL *Binding, VlanConfigPrivate *Private);
EFI_STATUS UninstallVlanForm(EFI_DRIVER_BINDING_PROTOCOL *Binding, VlanConfigPrivate *Private);
// Rebuilds the form's list of VLANs from VLAN Config's table.
VOID RefreshVlanList(VlanConfigPrivate *Private);
// Connects the handle whose device path is the controller's with Vlan(VlanId), else the
// controller itself, so that VLAN children appear or go.
VOID ReconnectVlan(VlanConfigPrivate *Private, UINT16 VlanId, BOOLEAN ControllerOnly);

// The driver binding's members.
EFI_STATUS EFIAPI VlanSupported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
EFI_STATUS EFIAPI VlanStart(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
EFI_STATUS EFIAPI VlanStop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                           EFI_HANDLE *ChildHandleBuffer);

}  // namespace vlan
