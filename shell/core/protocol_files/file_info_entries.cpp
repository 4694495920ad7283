// Entries of wildcard file lists, and the lists as wholes.
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_registration.h"
#include "shell/path_text.h"
#include "shell/protocol_files.h"
#include "support/print.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// Copies Info->Size bytes. Null means either that there was nothing to copy or that memory ran
// out, so callers look at the source to tell the two apart.
EFI_FILE_INFO *CopyInfo(const EFI_FILE_INFO *Info) {
  if (Info == nullptr || Info->Size == 0) return nullptr;
  return static_cast<EFI_FILE_INFO *>(AllocateCopyPool(Info->Size, Info));
}

// Frees the buffers an entry owns, but neither the entry nor its handle. It also serves half-built
// entries, whose unset fields are null because they were allocated zeroed.
VOID FreeEntryTexts(EFI_SHELL_FILE_INFO *Entry) {
  FreePool(Entry->Info);
  FreePool(const_cast<CHAR16 *>(Entry->FileName));
  FreePool(const_cast<CHAR16 *>(Entry->FullName));
}

}  // namespace

EFI_SHELL_FILE_INFO *NewShellFileInfo(const CHAR16 *BasePath, const CHAR16 *FileName, SHELL_FILE_HANDLE Handle,
                                      const EFI_FILE_INFO *Info) {
  if (FileName == nullptr) return nullptr;
  EFI_SHELL_FILE_INFO *entry = AllocateZeroPoolOf<EFI_SHELL_FILE_INFO>();
  if (entry == nullptr) return nullptr;
  InitializeListHead(&entry->Link);
  entry->Info = CopyInfo(Info);
  entry->FileName = StrDuplicate(FileName);
  CHAR16 *fullName = AppendFormatted(nullptr, u"%s%s", BasePath != nullptr ? BasePath : u"", FileName);
  entry->FullName = NormalizePath(fullName);
  // A missing Info is accepted when the caller gave none or an empty one; otherwise it counts as a
  // failed copy.
  if ((Info != nullptr && Info->Size != 0 && entry->Info == nullptr) || entry->FileName == nullptr ||
      entry->FullName == nullptr) {
    FreeEntryTexts(entry);
    FreePool(entry);
    return nullptr;
  }
  // The handle is stored only after everything else succeeded, so on failure it still belongs to
  // the caller.
  entry->Handle = Handle;
  return entry;
}

// Makes an unlinked deep copy, except for the handle. With KeepHandle both entries hold the same
// handle, and one of them must be cleared before both are freed, or it would be closed twice.
// Without it the handle moves to the copy, and only once the copy is complete.
EFI_SHELL_FILE_INFO *DuplicateShellFileInfo(EFI_SHELL_FILE_INFO *Entry, BOOLEAN KeepHandle) {
  if (Entry == nullptr) return nullptr;
  EFI_SHELL_FILE_INFO *copy = AllocateZeroPoolOf<EFI_SHELL_FILE_INFO>();
  if (copy == nullptr) return nullptr;
  InitializeListHead(&copy->Link);
  copy->FullName = StrDuplicate(Entry->FullName);
  copy->FileName = StrDuplicate(Entry->FileName);
  copy->Info = CopyInfo(Entry->Info);
  if (copy->FullName == nullptr || copy->FileName == nullptr || (Entry->Info != nullptr && copy->Info == nullptr)) {
    FreeEntryTexts(copy);
    FreePool(copy);
    return nullptr;
  }
  copy->Status = Entry->Status;
  copy->Handle = Entry->Handle;
  if (!KeepHandle) Entry->Handle = nullptr;
  return copy;
}

// The entry must already be out of its list, since Link is not touched here.
VOID FreeShellFileInfo(EFI_SHELL_FILE_INFO *Entry) {
  if (Entry == nullptr) return;
  FreeEntryTexts(Entry);
  if (Entry->Handle != nullptr) ShellCloseFile(Entry->Handle);
  FreePool(Entry);
}

EFI_STATUS EFIAPI ShellFreeFileList(EFI_SHELL_FILE_INFO **FileList) {
  if (FileList == nullptr || *FileList == nullptr) return EFI_INVALID_PARAMETER;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&(*FileList)->Link)) {
    FileInfoList::Remove(entry);
    FreeShellFileInfo(&entry);
  }
  // The head carries no file of its own, so only its memory is released.
  FreePool(*FileList);
  *FileList = nullptr;
  return EFI_SUCCESS;
}

// Keeps the first entry of each full name and frees the later ones: a, b, a, a becomes a, b. Each
// entry is compared with all that follow it, so the cost grows with the square of the length.
EFI_STATUS EFIAPI ShellRemoveDupInFileList(EFI_SHELL_FILE_INFO **FileList) {
  if (FileList == nullptr || *FileList == nullptr) return EFI_INVALID_PARAMETER;
  FileInfoList list(&(*FileList)->Link);
  for (EFI_SHELL_FILE_INFO *first = list.First(); first != nullptr; first = list.Next(*first)) {
    for (EFI_SHELL_FILE_INFO *later = list.Next(*first); later != nullptr;) {
      // Taken before later may be freed, since its link is gone afterwards.
      EFI_SHELL_FILE_INFO *next = list.Next(*later);
      if (CompareCommandNames(first->FullName, later->FullName) == 0) {
        FileInfoList::Remove(*later);
        FreeShellFileInfo(later);
      }
      later = next;
    }
  }
  return EFI_SUCCESS;
}
