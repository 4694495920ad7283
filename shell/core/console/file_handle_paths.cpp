// The full paths of file handles opened through the Shell protocol's root and
// device-path members.
#include "base/list.h"
#include "base/pool.h"
#include "shell/console_files.h"

namespace {

struct FileHandlePathEntry {
  LIST_ENTRY Link;
  const EFI_FILE_PROTOCOL *FileHandle;
  CHAR16 *Path;  // pool copy
};
using PathList = List<FileHandlePathEntry, &FileHandlePathEntry::Link>;

PathList gFileHandlePaths;  // newest first

FileHandlePathEntry *FindEntry(const EFI_FILE_PROTOCOL *FileHandle) {
  for (FileHandlePathEntry &entry : gFileHandlePaths) {
    if (entry.FileHandle == FileHandle) return &entry;
  }
  return nullptr;
}

}  // namespace

EFI_FILE_PROTOCOL *RememberFilePath(EFI_FILE_PROTOCOL *FileHandle, const CHAR16 *Path) {
  if (Path == nullptr) return FileHandle;
  FileHandlePathEntry *entry = AllocateZeroPoolOf<FileHandlePathEntry>();
  CHAR16 *copy = StrDuplicate(Path);
  if (entry == nullptr || copy == nullptr) {
    FreePool(entry);
    FreePool(copy);
    return nullptr;
  }
  entry->FileHandle = FileHandle;
  entry->Path = copy;
  gFileHandlePaths.InsertHead(*entry);
  return FileHandle;
}

const CHAR16 *FilePathOfHandle(const EFI_FILE_PROTOCOL *FileHandle) {
  FileHandlePathEntry *entry = FindEntry(FileHandle);
  return entry != nullptr ? entry->Path : nullptr;
}

BOOLEAN ForgetFilePath(const EFI_FILE_PROTOCOL *FileHandle) {
  FileHandlePathEntry *entry = FindEntry(FileHandle);
  if (entry == nullptr) return FALSE;
  PathList::Remove(*entry);
  FreePool(entry->Path);
  FreePool(entry);
  return TRUE;
}

VOID ForgetAllFilePaths() {
  for (FileHandlePathEntry &entry : gFileHandlePaths) {
    PathList::Remove(entry);
    FreePool(entry.Path);
    FreePool(&entry);
  }
}
