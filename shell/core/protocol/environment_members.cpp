// The Shell protocol's environment members and the variable writer behind them.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "protocol/variable_write.h"
#include "shell/command_registration.h"
#include "shell/environment_store.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

constexpr UINT32 VolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 NonVolatileAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// Names only the shell itself writes.
constexpr const CHAR16 *ReadOnlyNames[] = {u"cwd",      u"Lasterror",        u"profiles",
                                           u"uefishellsupport", u"uefishellversion", u"uefiversion"};

// Every cached name followed by its NUL, then two more NULs.
CHAR16 *ListCachedNames() {
  UINTN count = 2;
  for (EnvEntry &entry : EnvCache()) count += StrLen(entry.Name) + 1;
  CHAR16 *list = AllocateZeroPoolOf<CHAR16>(count);
  if (list == nullptr) return nullptr;
  CHAR16 *walker = list;
  for (EnvEntry &entry : EnvCache()) {
    UINTN length = StrLen(entry.Name);
    CopyMem(walker, entry.Name, length * sizeof(CHAR16));
    walker += length + 1;
  }
  return list;
}

}  // namespace

const CHAR16 *EFIAPI ShellGetEnvEx(const CHAR16 *Name, UINT32 *Attributes) {
  if (Name == nullptr) return QueueForRelease(ListCachedNames());
  if (EnvEntry *entry = FindEnvCacheEntry(Name)) {
    if (Attributes != nullptr) *Attributes = entry->Attributes;
    return QueueForRelease(StrDuplicate(entry->Value));
  }
  UINT32 attributes = 0;
  PoolPtr<CHAR16> value(static_cast<CHAR16 *>(ReadVariableWithNul(Name, gShellVariableGuid, &attributes, nullptr)));
  if (!value) return nullptr;
  // Someone else wrote it: the cache is behind the firmware.
  ReloadEnvCache();
  if (Attributes != nullptr) *Attributes = attributes;
  CHAR16 *result = QueueForRelease(value.Get());
  if (result != nullptr) (void)value.Release();
  return result;
}

const CHAR16 *EFIAPI ShellGetEnv(const CHAR16 *Name) { return ShellGetEnvEx(Name, nullptr); }

EFI_STATUS SetShellVariable(const CHAR16 *Name, const CHAR16 *Value, BOOLEAN Volatile) {
  if (Name == nullptr || Name[0] == u'\0') return EFI_INVALID_PARAMETER;
  if (Value == nullptr || Value[0] == u'\0') {
    EFI_STATUS status = gRT->SetVariable(Name, &gShellVariableGuid, 0, 0, nullptr);
    if (EFI_ERROR(status)) return status;
    RemoveEnvCacheEntry(Name);
    return EFI_SUCCESS;
  }
  UINT32 attributes = Volatile ? VolatileAttributes : NonVolatileAttributes;
  // The firmware first: a failed write leaves both the variable and the cache as they were.
  EFI_STATUS status = ReplaceVariable(Name, gShellVariableGuid, attributes, StrLen(Value) * sizeof(CHAR16), Value);
  if (EFI_ERROR(status)) return status;
  status = SetEnvCacheEntry(Name, Value, StrSize(Value), attributes);
  // A cache that cannot follow forgets the name, so reads go to the firmware.
  if (EFI_ERROR(status)) RemoveEnvCacheEntry(Name);
  return status;
}

BOOLEAN IsWriteProtectedVariable(const CHAR16 *Name) {
  for (const CHAR16 *read_only : ReadOnlyNames) {
    if (CompareCommandNames(Name, read_only) == 0) return TRUE;
  }
  return CompareCommandNames(Name, u"nonesting") == 0 && !HasStartOption(StartOption::NoNest);
}

EFI_STATUS EFIAPI ShellSetEnv(const CHAR16 *Name, const CHAR16 *Value, BOOLEAN Volatile) {
  if (Name == nullptr || Name[0] == u'\0') return EFI_INVALID_PARAMETER;
  if (IsWriteProtectedVariable(Name)) return EFI_INVALID_PARAMETER;
  return SetShellVariable(Name, Value, Volatile);
}
