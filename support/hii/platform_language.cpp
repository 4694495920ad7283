#include "platform_language.h"

#include "base/pool.h"
#include "efi/global_variable.h"
#include "support/variable.h"

CHAR8 *ReadPlatformLanguage() {
  VOID *value = nullptr;
  UINTN size = 0;
  if (ReadVariableToPool(u"PlatformLang", &gEfiGlobalVariableGuid, &value, &size) != EFI_SUCCESS) return nullptr;
  // Whoever wrote the variable may have left out the terminator.
  auto *text = static_cast<CHAR8 *>(ReallocatePool(size, size + 1, value));
  if (!text) FreePool(value);
  return text;
}
