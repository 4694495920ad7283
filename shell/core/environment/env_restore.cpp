// Replacing the whole environment (around an in-process Execute and an image started with
// an environment), and the volatility test.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "environment_entries.h"
#include "shell/environment_store.h"
#include "shell/shell_protocol.h"

// Swaps the complete set of shell variables in firmware and reads attributes back to tell volatile
// from non-volatile. ApplyEnvironment turns "name=value" strings into a list and hands it to
// RestoreEnvironment, which deletes the current variables, writes the list's entries and reloads
// the cache. The list is used up: its entries are freed even when writes fail. A failed step does
// not stop the later ones, and the first error is what the caller gets.
EFI_STATUS RestoreEnvironment(LIST_ENTRY *List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = EFI_SUCCESS;
  auto keepFirstError = [&result](EFI_STATUS status) {
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  };

  LIST_ENTRY current{};
  InitializeListHead(&current);
  // Deletion works from a snapshot, so the names stay valid while the variables themselves
  // disappear.
  keepFirstError(SnapshotEnvironment(&current));
  for (EnvEntry &entry : EnvList(&current)) {
    keepFirstError(gRT->SetVariable(entry.Name, &gShellVariableGuid, 0, 0, nullptr));
  }
  FreeEnvList(&current);

  for (EnvEntry &entry : EnvList(List)) {
    // Only the non-volatile bit is carried over from the entry; boot-service access is added for
    // every variable.
    UINT32 attributes = (entry.Attributes & EFI_VARIABLE_NON_VOLATILE) | EFI_VARIABLE_BOOTSERVICE_ACCESS;
    UINTN size = StrLen(entry.Value) * sizeof(CHAR16);
    keepFirstError(gRT->SetVariable(entry.Name, &gShellVariableGuid, attributes, size, entry.Value));
  }
  FreeEnvList(List);
  // The cache follows what the firmware now holds, so GetEnv sees the restored values.
  keepFirstError(ReloadEnvCache());
  return result;
}

EFI_STATUS ApplyEnvironment(CHAR16 **Array) {
  if (Array == nullptr) return EFI_INVALID_PARAMETER;
  LIST_ENTRY list{};
  InitializeListHead(&list);
  EFI_STATUS status = EFI_SUCCESS;
  for (CHAR16 **item = Array; *item != nullptr; ++item) {
    const CHAR16 *equals = StrChr(*item, u'=');
    if (equals == nullptr) continue;
    const CHAR16 *value = equals + 1;
    // For "path=fs0:" the name length is 4 and the value is 4 characters, so 8 bytes without the
    // NUL.
    EnvEntry *entry = NewEnvEntry(*item, static_cast<UINTN>(equals - *item), value, StrLen(value) * sizeof(CHAR16),
                                  EFI_VARIABLE_BOOTSERVICE_ACCESS);
    if (entry == nullptr) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    EnvList(&list).InsertTail(*entry);
  }
  EFI_STATUS restored = RestoreEnvironment(&list);
  return EFI_ERROR(status) ? status : restored;
}

EFI_STATUS IsVolatileVariable(const CHAR16 *Name, BOOLEAN *Volatile) {
  if (Name == nullptr || Volatile == nullptr) return EFI_INVALID_PARAMETER;
  UINTN size = 0;
  // The zero-size probe only yields the length; attributes come from the full read below.
  EFI_STATUS status = gRT->GetVariable(Name, &gShellVariableGuid, nullptr, &size, nullptr);
  if (status == EFI_NOT_FOUND) {
    *Volatile = TRUE;
    return EFI_SUCCESS;
  }
  if (status != EFI_BUFFER_TOO_SMALL) return status;
  PoolPtr<UINT8> data(static_cast<UINT8 *>(AllocateZeroPool(size)));
  if (!data) return EFI_OUT_OF_RESOURCES;
  UINT32 attributes = 0;
  status = gRT->GetVariable(Name, &gShellVariableGuid, &attributes, &size, data.Get());
  if (EFI_ERROR(status)) return status;
  *Volatile = (attributes & EFI_VARIABLE_NON_VOLATILE) == 0;
  return EFI_SUCCESS;
}
