// The registered commands, the built-in aliases, dynamic commands, the exit request and
// the collation binding.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_registration.h"

// Keeps the shell's registration state in one global: sorted lists of commands and aliases, the
// profiles text, the echo and exit flags and the collation protocol. ResetCommandSupport has to
// run before anything is added, since the list heads need initializing, and the collation should
// be bound before the first insertion because it decides the sort order. Additions copy their
// names into pool memory that the lists then own, and FreeCommandSupport releases it. Lookups walk
// the lists from the front and compare with CommandNamesMatch.
CommandSupport gCommandSupport;

// Drops the old pointers without freeing them, so filled lists must go through FreeCommandSupport
// first. Collation is left as it is, which lets ConstructorList bind it only when it is null.
VOID ResetCommandSupport() {
  InitializeListHead(&gCommandSupport.RegisteredCommands);
  InitializeListHead(&gCommandSupport.BuiltinAliases);
  gCommandSupport.ProfilesText = nullptr;
  gCommandSupport.ProfilesTextSize = 0;
  gCommandSupport.EchoEnabled = TRUE;
  gCommandSupport.ExitPending = FALSE;
  gCommandSupport.ExitOnlyScript = FALSE;
  gCommandSupport.ExitStatusCode = 0;
}

VOID FreeCommandSupport() {
  for (CommandEntry &entry : RegisteredCommands()) {
    // Unlinking comes before freeing because the links lie inside the entry.
    CommandList::Remove(entry);
    FreePool(entry.Name);
    FreePool(&entry);
  }
  for (AliasEntry &entry : BuiltinAliases()) {
    AliasList::Remove(entry);
    FreePool(entry.Command);
    FreePool(entry.Alias);
    FreePool(&entry);
  }
  FreePool(gCommandSupport.ProfilesText);
  // Clearing the pointer and size makes a later AddProfile start a new text.
  gCommandSupport.ProfilesText = nullptr;
  gCommandSupport.ProfilesTextSize = 0;
}

INTN CompareCommandNames(const CHAR16 *First, const CHAR16 *Second) {
  EFI_UNICODE_COLLATION_PROTOCOL *collation = gCommandSupport.Collation;
  if (collation == nullptr) return StriCmp(First, Second);
  return collation->StriColl(collation, First, Second);
}

BOOLEAN CommandNamesMatch(const CHAR16 *First, const CHAR16 *Second) {
  // Two ASCII names match when they are equal with a-z folded, whatever the collation;
  // only others need the platform's (a lookup compares the name with every command).
  UINTN i = 0;
  for (;; ++i) {
    CHAR16 a = First[i];
    CHAR16 b = Second[i];
    // Tested before folding, and the whole names are compared again from their start, since a
    // collation may not work character by character.
    if (a >= 0x80 || b >= 0x80) return CompareCommandNames(First, Second) == 0;
    if (a >= u'a' && a <= u'z') a = static_cast<CHAR16>(a - 0x20);
    if (b >= u'a' && b <= u'z') b = static_cast<CHAR16>(b - 0x20);
    if (a != b) break;
    // Both names end here. If just one ends, its 0 differs from the other's character and the loop
    // breaks, so neither is read past its terminator.
    if (a == 0) return TRUE;
  }
  // A difference in ASCII; a non-ASCII character later can no longer make them match.
  return FALSE;
}

namespace {

// Links Entry in before the first record that collates above it, so equal names keep
// their registration order and the list stays sorted.
template <typename Record, LIST_ENTRY Record::*Link, typename KeyOf>
VOID InsertSorted(ListView<Record, Link> List, Record &Entry, KeyOf Key) {
  for (Record &other : List) {
    // Strictly less, so an equal name is passed over. Adding "dir" to "cd", "ls" passes "cd" and
    // links in before "ls".
    if (CompareCommandNames(Key(Entry), Key(other)) < 0) {
      InsertTailList(&(other.*Link), &(Entry.*Link));  // just before other
      return;
    }
  }
  List.InsertTail(Entry);
}

// Adds Profile to the profiles text unless it occurs there already.
EFI_STATUS AddProfile(const CHAR16 *Profile) {
  CHAR16 *&text = gCommandSupport.ProfilesText;
  if (text != nullptr && StrStr(text, Profile) != nullptr) return EFI_SUCCESS;
  UINTN old_length = StrLen(text);
  // The text has the form ";A;B;". A first "Driver1" needs 1 + 7 + 1 = 9 characters, 20 bytes with
  // the terminator; "Debug1" after it needs 9 + 6 + 1 = 16, 34 bytes.
  UINTN new_length = (text == nullptr ? 1 : old_length) + StrLen(Profile) + 1;
  UINTN size = (new_length + 1) * sizeof(CHAR16);
  CHAR16 *grown = static_cast<CHAR16 *>(ReallocatePool(gCommandSupport.ProfilesTextSize, size, text));
  // The global still points at the old text here, which a failed reallocation leaves intact.
  if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
  if (text == nullptr) StrCpy(grown, new_length + 1, u";");
  StrCat(grown, new_length + 1, Profile);
  StrCat(grown, new_length + 1, u";");
  text = grown;
  // The next ReallocatePool needs this byte count to know how much old text to copy.
  gCommandSupport.ProfilesTextSize = size;
  return EFI_SUCCESS;
}

}  // namespace

// Returns the list's own entry, which the caller must not free. The walk cannot stop early on the
// sort order, because matching folds ASCII while sorting uses the collation.
CommandEntry *FindCommandEntry(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  for (CommandEntry &entry : RegisteredCommands()) {
    if (CommandNamesMatch(entry.Name, Name)) return &entry;
  }
  return nullptr;
}

EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *DynamicCommandByName(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  UINTN count = 0;
  // Frees the handle buffer on every return; the protocol returned belongs to whoever installed
  // it.
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiShellDynamicCommandProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiShellDynamicCommandProtocolGuid, &interface))) continue;
    auto *command = static_cast<EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *>(interface);
    if (command != nullptr && command->CommandName != nullptr &&
        CommandNamesMatch(command->CommandName, Name))
      return command;
  }
  return nullptr;
}

BOOLEAN IsCommandKnown(const CHAR16 *Name) {
  // A registered name settles the answer without a search of the handle database.
  return FindCommandEntry(Name) != nullptr || DynamicCommandByName(Name) != nullptr;
}

EFI_STATUS AddCommandEntry(const CHAR16 *Name, SHELL_COMMAND_MAIN Handler, SHELL_HELP_FILE_NAME HelpFileName,
                           UINT32 MinSupportLevel, const CHAR16 *ProfileName, BOOLEAN ChangesLastError,
                           EFI_HII_HANDLE HiiHandle, UINT16 HelpToken) {
  if (Name == nullptr || Handler == nullptr) return EFI_INVALID_PARAMETER;
  if (MinSupportLevel > ShellSupportLevel) return EFI_UNSUPPORTED;
  // A dynamic command of the same name blocks the registration too.
  if (IsCommandKnown(Name)) return EFI_ALREADY_STARTED;
  PoolPtr<CommandEntry> entry(AllocateZeroPoolOf<CommandEntry>());
  PoolPtr<CHAR16> name(StrDuplicate(Name));
  if (!entry || !name) return EFI_OUT_OF_RESOURCES;
  if (ProfileName != nullptr && ProfileName[0] != u'\0') {
    // Done before the entry is linked: on failure the guards free both allocations and the list is
    // unchanged.
    EFI_STATUS status = AddProfile(ProfileName);
    if (EFI_ERROR(status)) return status;
  }
  entry->Name = name.Release();
  entry->HelpFileName = HelpFileName;
  entry->Handler = Handler;
  entry->ChangesLastError = ChangesLastError;
  entry->HiiHandle = HiiHandle;
  entry->HelpToken = HelpToken;
  // Ownership passes to the list, and nothing after this can fail.
  InsertSorted(RegisteredCommands(), *entry.Release(), [](const CommandEntry &e) { return e.Name; });
  return EFI_SUCCESS;
}

// Makes no check for duplicates; equal aliases stay in the order they were added. All three
// allocations are tested together, so a partial failure frees what was obtained.
EFI_STATUS AddBuiltinAlias(const CHAR16 *Command, const CHAR16 *Alias) {
  if (Command == nullptr || Alias == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<AliasEntry> entry(AllocateZeroPoolOf<AliasEntry>());
  PoolPtr<CHAR16> command(StrDuplicate(Command));
  PoolPtr<CHAR16> alias(StrDuplicate(Alias));
  if (!entry || !command || !alias) return EFI_OUT_OF_RESOURCES;
  entry->Command = command.Release();
  entry->Alias = alias.Release();
  InsertSorted(BuiltinAliases(), *entry.Release(), [](const AliasEntry &e) { return e.Alias; });
  return EFI_SUCCESS;
}

// Either side of a pair counts: both "del" and "rm" give TRUE. The whole text is compared, so "cd
// .." matches as one name.
BOOLEAN MatchesBuiltinAlias(const CHAR16 *Name) {
  if (Name == nullptr) return FALSE;
  for (AliasEntry &entry : BuiltinAliases()) {
    if (CommandNamesMatch(entry.Command, Name) || CommandNamesMatch(entry.Alias, Name)) return TRUE;
  }
  return FALSE;
}

// On failure Collation keeps its value; while that is null, names compare with StriCmp. Binding
// later does not re-sort entries already in the lists.
EFI_STATUS BindCollation() {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, &interface)) ||
      interface == nullptr)
    return EFI_DEVICE_ERROR;
  gCommandSupport.Collation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL *>(interface);
  return EFI_SUCCESS;
}

EFI_STATUS InitCommandSupport() { return gCommandSupport.Collation != nullptr ? EFI_SUCCESS : BindCollation(); }

// A second call withdraws a pending request instead of replacing it. (TRUE, 5) sets a script-only
// exit with code 5; EndScriptOnlyExit then calls (FALSE, 0), which clears all three fields. The
// code is stored either way, so a withdrawing caller passes 0.
VOID ToggleExitRequest(BOOLEAN ScriptOnly, UINT64 Code) {
  gCommandSupport.ExitPending = !gCommandSupport.ExitPending;
  gCommandSupport.ExitOnlyScript = gCommandSupport.ExitPending ? ScriptOnly : FALSE;
  gCommandSupport.ExitStatusCode = Code;
}
