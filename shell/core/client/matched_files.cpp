// Wildcard file lists opened by name.
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/legacy_shell.h"

namespace {

// A pool copy of Text with every double quote removed.
CHAR16 *CopyWithoutQuotes(const CHAR16 *Text) {
  CHAR16 *copy = StrDuplicate(Text);
  if (copy == nullptr) return nullptr;
  // Compacts in place: out never runs ahead of in, so no unread character is overwritten.
  CHAR16 *out = copy;
  for (const CHAR16 *in = copy; *in != 0; ++in) {
    if (*in != u'"') *out++ = *in;
  }
  *out = 0;
  return copy;
}

using ShellFileList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;
using LegacyFileList = ListView<ShellEnvironment2FileArg, &ShellEnvironment2FileArg::Link>;

// Does not touch Handle; it must be closed or handed over before this call.
VOID FreeEntry(EFI_SHELL_FILE_INFO *Entry) {
  FreePool(const_cast<CHAR16 *>(Entry->FullName));
  FreePool(const_cast<CHAR16 *>(Entry->FileName));
  FreePool(Entry->Info);
  FreePool(Entry);
}

// An entry of ours for an older list entry; its open handle moves over.
EFI_STATUS TakeLegacyEntry(ShellEnvironment2FileArg &From, ShellFileList &To) {
  // Zeroed, so that FreeEntry can run on an entry whose copies are only partly made.
  auto *entry = AllocateZeroPoolOf<EFI_SHELL_FILE_INFO>();
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  entry->FullName = From.FullName != nullptr ? StrDuplicate(From.FullName) : nullptr;
  entry->FileName = From.FileName != nullptr ? StrDuplicate(From.FileName) : nullptr;
  // The Size field covers the whole record with the name that trails it, so the copy keeps the
  // name.
  if (From.Info != nullptr) entry->Info = static_cast<EFI_FILE_INFO *>(AllocateCopyPool(From.Info->Size, From.Info));
  // A null source is allowed and stays null; only a copy that was wanted and failed is an error.
  if ((From.FullName != nullptr && entry->FullName == nullptr) ||
      (From.FileName != nullptr && entry->FileName == nullptr) || (From.Info != nullptr && entry->Info == nullptr)) {
    FreeEntry(entry);
    return EFI_OUT_OF_RESOURCES;
  }
  // Moved only after every copy has succeeded, so on failure the handle still belongs to the older
  // list.
  entry->Handle = From.Handle;
  From.Handle = nullptr;  // so freeing the older list leaves it open
  To.InsertTail(*entry);
  return EFI_SUCCESS;
}

// Expands the pattern through the older environment and appends the entries that opened.
EFI_STATUS OpenThroughLegacyEnvironment(const CHAR16 *Pattern, EFI_SHELL_FILE_INFO *Head) {
  LIST_ENTRY legacyHead;
  InitializeListHead(&legacyHead);
  // The list is walked whatever this returns; the head was initialised, so an untouched list is
  // simply empty.
  EFI_STATUS status = gClient.LegacyEnvironment->FileMetaArg(Pattern, &legacyHead);
  ShellFileList list(&Head->Link);
  for (ShellEnvironment2FileArg &arg : LegacyFileList(&legacyHead)) {
    if (arg.Status != EFI_SUCCESS) continue;
    EFI_STATUS taken = TakeLegacyEntry(arg, list);
    // An entry that could not be copied changes the result, but the remaining entries are still
    // taken. Entries that did not open are skipped without a trace in the status.
    if (EFI_ERROR(taken)) status = taken;
  }
  gClient.LegacyEnvironment->FreeFileList(&legacyHead);
  return status;
}

}  // namespace

EFI_STATUS OpenMatchedFiles(const CHAR16 *Pattern, UINT64 OpenMode, EFI_SHELL_FILE_INFO **List) {
  if (Pattern == nullptr || List == nullptr) return EFI_INVALID_PARAMETER;
  if (gClient.Shell == nullptr && gClient.LegacyEnvironment == nullptr) return EFI_UNSUPPORTED;
  PoolPtr<CHAR16> copy(CopyWithoutQuotes(Pattern));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  // A caller's existing list is extended. A new one starts with a head that is no file itself,
  // only the anchor of the links.
  if (*List == nullptr) {
    *List = AllocateZeroPoolOf<EFI_SHELL_FILE_INFO>();
    if (*List == nullptr) return EFI_OUT_OF_RESOURCES;
    InitializeListHead(&(*List)->Link);
  }
  EFI_STATUS status;
  if (gClient.Shell != nullptr) {
    status = gClient.Shell->OpenFileList(copy.Get(), OpenMode, List);
    if (!EFI_ERROR(status)) status = gClient.Shell->RemoveDupInFileList(List);
  } else {
    status = OpenThroughLegacyEnvironment(copy.Get(), *List);
  }
  // A list without entries is not handed out: its head is freed and the caller gets null. This
  // result replaces any earlier status, so a failed expansion that produced nothing is also
  // reported as not found.
  if (*List != nullptr && IsListEmpty(&(*List)->Link)) {
    FreePool(*List);
    *List = nullptr;
    return EFI_NOT_FOUND;
  }
  return status;
}

EFI_STATUS CloseMatchedFiles(EFI_SHELL_FILE_INFO **List) {
  if (List == nullptr || *List == nullptr) return EFI_INVALID_PARAMETER;
  // The current binding decides who frees the list, so it should be closed under the same kind of
  // binding that opened it.
  if (gClient.Shell != nullptr) {
    EFI_STATUS status = gClient.Shell->FreeFileList(List);
    *List = nullptr;
    return status;
  }
  // The body frees the entry it stands on, so the walk must hold the next link before the body
  // runs.
  for (EFI_SHELL_FILE_INFO &entry : ShellFileList(&(*List)->Link)) {
    ShellFileList::Remove(entry);
    if (entry.Handle != nullptr) ClientCloseFile(&entry.Handle);
    FreeEntry(&entry);
  }
  // The head carries no names or handle, so it is freed alone.
  FreePool(*List);
  *List = nullptr;
  return EFI_SUCCESS;
}
