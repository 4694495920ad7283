// Component Name protocol (ISO 639-2 language codes such as "eng").
#pragma once
#include "efi/system_table.h"

// Supplies readable names for a driver and the controllers it manages. A caller takes a code from
// SupportedLanguages and passes it as Language. The returned name stays the driver's, so the
// caller does not free it.
#define EFI_COMPONENT_NAME_PROTOCOL_GUID \
  EFI_GUID_INIT(0x107a772c, 0xd5e1, 0x11d4, 0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiComponentNameProtocolGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_STATUS(EFIAPI *GetDriverName)(EFI_COMPONENT_NAME_PROTOCOL *This, const CHAR8 *Language, CHAR16 **DriverName);
  // A NULL ChildHandle asks for the controller's own name.
  EFI_STATUS(EFIAPI *GetControllerName)(EFI_COMPONENT_NAME_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                        EFI_HANDLE ChildHandle, const CHAR8 *Language, CHAR16 **ControllerName);
  // No separator: "engfra" is two codes, read in steps of 3.
  CHAR8 *SupportedLanguages;  // concatenated 3-character codes
};
static_assert(offsetof(EFI_COMPONENT_NAME_PROTOCOL, GetControllerName) == 8 &&
              offsetof(EFI_COMPONENT_NAME_PROTOCOL, SupportedLanguages) == 16 &&
              sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 24);
