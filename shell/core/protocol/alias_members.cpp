// The Shell protocol's alias members and the alias writer behind them.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "protocol/variable_write.h"
#include "shell/command_registration.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

// A pool copy of Name with A-Z folded to lower case.
CHAR16 *LowerCaseCopy(const CHAR16 *Name) {
  // Variable names are case-sensitive in the firmware. Folding each alias before it is read,
  // written or probed makes "LS" and "ls" the same alias.
  CHAR16 *copy = StrDuplicate(Name);
  if (copy != nullptr) StrToLower(copy);
  return copy;
}

// Every variable name under the alias GUID, each followed by ';'. Null when the walk fails.
CHAR16 *ListAliasNames() {
  UINTN capacity = 128;
  // The walk has to start from an empty name, which the zeroed buffer supplies. The capacity
  // counts bytes, not characters.
  PoolPtr<CHAR16> name(static_cast<CHAR16 *>(AllocateZeroPool(capacity)));
  PoolPtr<CHAR16> list(AllocateZeroPoolOf<CHAR16>(1));
  if (!name || !list) return nullptr;
  UINTN list_length = 0;
  EFI_GUID guid{};
  for (;;) {
    // The call overwrites the size, so it is set again for each step.
    UINTN size = capacity;
    EFI_STATUS status = gRT->GetNextVariableName(&size, name.Get(), &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      // Grows to at least double: from 128 bytes, a need of 130 gives 256 and a need of 300 gives
      // 300.
      UINTN grown = size > capacity * 2 ? size : capacity * 2;
      // The old contents are carried over because the current name is the walk's position; the
      // retry goes on from the same variable.
      CHAR16 *bigger = static_cast<CHAR16 *>(ReallocatePool(capacity, grown, name.Get()));
      if (bigger == nullptr) return nullptr;
      (void)name.Release();
      // ReallocatePool has already freed the old buffer, so the guard lets go of it before taking
      // the new one, or it would be freed twice.
      name.Reset(bigger);
      capacity = grown;
      continue;
    }
    if (status == EFI_NOT_FOUND) break;
    if (EFI_ERROR(status)) return nullptr;
    // Variables of other owners are skipped only after the call has stored their name and GUID,
    // which the next step needs.
    if (CompareMem(&guid, &gShellAliasGuid, sizeof(EFI_GUID)) != 0) continue;
    UINTN length = StrLen(name.Get());
    // Two more characters for the ';' and the NUL. With an empty list, "ls" needs 0 + 2 + 2 = 4,
    // and the list length becomes 3.
    UINTN count = list_length + length + 2;
    CHAR16 *grown = static_cast<CHAR16 *>(ReallocatePool((list_length + 1) * sizeof(CHAR16), count * sizeof(CHAR16),
                                                         list.Get()));
    if (grown == nullptr) return nullptr;
    (void)list.Release();
    list.Reset(grown);
    StrCat(list.Get(), count, name.Get());
    StrCat(list.Get(), count, u";");
    list_length += length + 1;
  }
  return list.Release();
}

bool AliasExists(const CHAR16 *Name) {
  PoolPtr<CHAR16> lower(LowerCaseCopy(Name));
  if (!lower) return false;
  UINTN size = 0;
  // A zero-sized read fetches no data: "buffer too small" is the answer that proves the variable
  // exists.
  return gRT->GetVariable(lower.Get(), &gShellAliasGuid, nullptr, &size, nullptr) == EFI_BUFFER_TOO_SMALL;
}

}  // namespace

// A null Alias asks for the list of names instead, and *Volatile is then left unset, as it is when
// the alias is not found.
const CHAR16 *EFIAPI ShellGetAlias(const CHAR16 *Alias, BOOLEAN *Volatile) {
  if (Alias == nullptr) return QueueForRelease(ListAliasNames());
  PoolPtr<CHAR16> lower(LowerCaseCopy(Alias));
  if (!lower) return nullptr;
  UINT32 attributes = 0;
  PoolPtr<CHAR16> command(static_cast<CHAR16 *>(ReadVariableWithNul(lower.Get(), gShellAliasGuid, &attributes, nullptr)));
  if (!command) return nullptr;
  if (Volatile != nullptr) *Volatile = (attributes & EFI_VARIABLE_NON_VOLATILE) == 0;
  // The guard gives up the text only after the queue has taken it; if queueing fails, the guard
  // frees it.
  CHAR16 *result = QueueForRelease(command.Get());
  if (result != nullptr) (void)command.Release();
  return result;
}

// With an Alias, the variable is named after it and holds Command with its NUL. With a null Alias,
// Command is itself the alias to delete.
EFI_STATUS SetAliasVariable(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Volatile) {
  if (Command == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<CHAR16> name(LowerCaseCopy(Alias != nullptr ? Alias : Command));
  if (!name) return EFI_OUT_OF_RESOURCES;
  // Writing zero bytes is how the firmware deletes a variable.
  if (Alias == nullptr) return gRT->SetVariable(name.Get(), &gShellAliasGuid, 0, 0, nullptr);
  UINT32 attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | (Volatile ? 0 : EFI_VARIABLE_NON_VOLATILE);
  return ReplaceVariable(name.Get(), gShellAliasGuid, attributes, StrSize(Command), Command);
}

EFI_STATUS EFIAPI ShellSetAlias(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Replace, BOOLEAN Volatile) {
  // Tests the name that would be written or deleted, which is Command when Alias is null.
  if (MatchesBuiltinAlias(Alias != nullptr ? Alias : Command)) return EFI_ACCESS_DENIED;
  if (Command == nullptr || Command[0] == u'\0') return EFI_INVALID_PARAMETER;
  // Deletion comes through here too: with a null Alias, Command names the alias, so removing an
  // existing one takes Replace.
  if (!Replace) {
    // No alias of an alias, and an existing alias is kept unless the caller asked to
    // replace it.
    if (AliasExists(Command)) return EFI_ACCESS_DENIED;
    if (Alias != nullptr && AliasExists(Alias)) return EFI_ACCESS_DENIED;
  }
  return SetAliasVariable(Command, Alias, Volatile);
}
