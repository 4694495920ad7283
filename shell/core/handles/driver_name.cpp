// A driver's display name from its component-name protocols.
#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "shell/handle_info.h"
#include "support/hii.h"

// Looks up a driver's name by trying the newer component-name protocol first and the older one if
// that fails, then asking for the name in a language chosen from those the driver supports.
// Returns null when any step fails. The string belongs to the driver, so callers must not free it.
CHAR16 *GetDriverDisplayName(EFI_HANDLE Driver, const CHAR8 *Language) {
  if (Driver == nullptr) return nullptr;
  // Both versions share the layout of their first three members.
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiComponentName2ProtocolGuid, &interface, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiComponentNameProtocolGuid, &interface, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  auto *names = static_cast<EFI_COMPONENT_NAME2_PROTOCOL *>(interface);
  // The chosen language is a pool copy needed only for the call below, and is freed on return.
  PoolPtr<CHAR8> language(ChoosePlatformLanguage(names->SupportedLanguages, Language));
  CHAR16 *name = nullptr;
  if (EFI_ERROR(names->GetDriverName(names, language.Get(), &name))) return nullptr;
  return name;
}
