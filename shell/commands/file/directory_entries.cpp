// A directory's contents, read from its open handle.
#include "directory_entries.h"

#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "file_paths.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// Equality is tried first so that a name holding wildcard characters still matches itself: the
// pattern a[1] finds the folder a[1] here, while as a wildcard it would stand for a1. Without a
// collation protocol, only such equal names match.
BOOLEAN Matches(const CHAR16 *Name, const CHAR16 *Pattern) {
  if (StriCmp(Name, Pattern) == 0) return TRUE;
  if (gCommandSupport.Collation == nullptr) BindCollation();
  EFI_UNICODE_COLLATION_PROTOCOL *collation = gCommandSupport.Collation;
  return collation != nullptr && collation->MetaiMatch(collation, Name, Pattern);
}

// Closes nothing and unlinks nothing: the caller must have closed the entry's handle and taken it
// off the list first.
VOID FreeEntry(EFI_SHELL_FILE_INFO *Entry) {
  FreePool(const_cast<CHAR16 *>(Entry->FullName));
  FreePool(const_cast<CHAR16 *>(Entry->FileName));
  FreePool(Entry->Info);
  FreePool(Entry);
}

BOOLEAN EndsWithSeparator(const CHAR16 *Path) {
  UINTN length = StrLen(Path);
  return length > 0 && (Path[length - 1] == u'\\' || Path[length - 1] == u'/');
}

}  // namespace

EFI_STATUS ReadDirectoryEntries(const CHAR16 *Directory, const CHAR16 *Pattern, EFI_SHELL_FILE_INFO **List) {
  if (Directory == nullptr || List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  if (gClient.Shell == nullptr) return EFI_UNSUPPORTED;
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ClientOpenByName(Directory, &handle, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  EFI_SHELL_FILE_INFO *list = nullptr;
  status = gClient.Shell->FindFilesInDir(handle, &list);
  // Closed before the status is looked at, so that no return below leaks the directory's handle.
  ClientCloseFile(&handle);
  // A directory without a single entry (a root on FAT has no "." either).
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  if (list == nullptr) return EFI_SUCCESS;

  // "fs0:\" and "a" join to "fs0:\a", and "fs0:\dir" and "a" to "fs0:\dir\a", with no doubled
  // separator.
  const CHAR16 *separator = EndsWithSeparator(Directory) ? u"" : u"\\";
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&list->Link)) {
    if (entry.Handle != nullptr) ClientCloseFile(&entry.Handle);
    if (Pattern != nullptr && !Matches(entry.FileName, Pattern)) {
      FileInfoList::Remove(entry);
      FreeEntry(&entry);
      continue;
    }
    CHAR16 *full = ConcatenateText(Directory, separator, entry.FileName);
    if (full == nullptr) {
      CloseMatchedFiles(&list);
      return EFI_OUT_OF_RESOURCES;
    }
    // The old name goes only once its replacement exists, so a failed allocation leaves the entry
    // whole for CloseMatchedFiles.
    FreePool(const_cast<CHAR16 *>(entry.FullName));
    entry.FullName = full;
  }
  // The pattern dropped every entry. The list head is still allocated and has to be freed, while
  // *List stays null.
  if (IsListEmpty(&list->Link)) {
    CloseMatchedFiles(&list);
    return EFI_SUCCESS;
  }
  *List = list;
  return EFI_SUCCESS;
}
