// Component Name 2 protocol (RFC 4646 language codes such as "en-US").
#pragma once
#include "efi/system_table.h"

// Offers the same calls in the same layout as the older name protocol, but with another language
// format. The GUID is what tells them apart, so a pointer obtained with one must not be used as
// the other.
#define EFI_COMPONENT_NAME2_PROTOCOL_GUID \
  EFI_GUID_INIT(0x6a7a5cff, 0xe8d9, 0x4f70, 0xba, 0xda, 0x75, 0xab, 0x30, 0x25, 0xce, 0x14)
inline constexpr EFI_GUID gEfiComponentName2ProtocolGuid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;

struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_STATUS(EFIAPI *GetDriverName)(EFI_COMPONENT_NAME2_PROTOCOL *This, const CHAR8 *Language, CHAR16 **DriverName);
  EFI_STATUS(EFIAPI *GetControllerName)(EFI_COMPONENT_NAME2_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                        EFI_HANDLE ChildHandle, const CHAR8 *Language, CHAR16 **ControllerName);
  // Codes vary in length, so "en-US;fr-FR" is split at the separator, not at fixed steps.
  CHAR8 *SupportedLanguages;  // ';'-separated codes
};
static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, GetControllerName) == 8 &&
              offsetof(EFI_COMPONENT_NAME2_PROTOCOL, SupportedLanguages) == 16 &&
              sizeof(EFI_COMPONENT_NAME2_PROTOCOL) == 24);
