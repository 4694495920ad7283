// Directory listings and wildcard patterns as file lists.
#include "base/guards.h"
#include "base/list.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "shell/command_registration.h"
#include "shell/console_files.h"
#include "shell/path_text.h"
#include "shell/protocol_files.h"
#include "support/file.h"
#include "support/print.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// Far deeper than any real directory tree; ends a walk up that never reaches a root.
constexpr UINTN MaxDirectoryDepth = 512;

// Binds the collation protocol on first use. Without it the pattern is compared as a plain name,
// so wildcards such as "*" lose their meaning.
BOOLEAN MatchesLevel(const CHAR16 *Name, const CHAR16 *Pattern) {
  if (gCommandSupport.Collation == nullptr) BindCollation();
  EFI_UNICODE_COLLATION_PROTOCOL *collation = gCommandSupport.Collation;
  if (collation == nullptr) return StriCmp(Name, Pattern) == 0;
  return collation->MetaiMatch(collation, Name, Pattern);
}

BOOLEAN IsDotName(const CHAR16 *Name) { return StrCmp(Name, u".") == 0 || StrCmp(Name, u"..") == 0; }

// Appends Entry at the tail of *List, creating the head first when there is none.
EFI_STATUS AppendEntry(EFI_SHELL_FILE_INFO **List, EFI_SHELL_FILE_INFO *Entry) {
  if (*List == nullptr) {
    *List = AllocateZeroPoolOf<EFI_SHELL_FILE_INFO>();
    if (*List == nullptr) return EFI_OUT_OF_RESOURCES;
    InitializeListHead(&(*List)->Link);
  }
  // The entry belongs to the list from here on. On the failure above it is still the caller's to
  // free.
  InsertTailList(&(*List)->Link, &Entry->Link);
  return EFI_SUCCESS;
}

// The directory's path from its volume's root ("\efi\boot\"), found by walking up
// through "..". A handle that is no directory loses the trailing '\'.
EFI_STATUS DirectoryPathOf(EFI_FILE_PROTOCOL *Directory, CHAR16 **Path) {
  PoolPtr<CHAR16> path(StrDuplicate(u"\\"));
  if (!path) return EFI_OUT_OF_RESOURCES;
  EFI_FILE_PROTOCOL *current = nullptr;
  EFI_STATUS status = Directory->Open(Directory, &current, u".", EFI_FILE_MODE_READ, 0);
  // A handle that cannot find "." skips the walk and keeps the path "\".
  if (status != EFI_NOT_FOUND) {
    if (EFI_ERROR(status)) return status;
    for (UINTN depth = 0;; ++depth) {
      PoolPtr<EFI_FILE_INFO> info(GetFileInfo(current));
      if (!info || depth == MaxDirectoryDepth) {
        current->Close(current);
        return EFI_DEVICE_ERROR;
      }
      // An empty file name marks the volume's root. Leaving the loop here keeps current open, and
      // it is closed after the loop.
      if (info->FileName[0] == 0) break;
      // Names are put in front, because the walk goes from the innermost directory outwards: "\"
      // becomes "\boot\" and then "\efi\boot\".
      CHAR16 *longer = AppendFormatted(nullptr, u"\\%s%s", info->FileName, path.Get());
      if (longer == nullptr) {
        current->Close(current);
        return EFI_OUT_OF_RESOURCES;
      }
      path.Reset(longer);
      EFI_FILE_PROTOCOL *parent = nullptr;
      status = current->Open(current, &parent, u"..", EFI_FILE_MODE_READ, 0);
      // The child is closed whether or not its parent opened, so the walk holds one handle of its
      // own between steps.
      current->Close(current);
      if (EFI_ERROR(status)) return status;
      current = parent;
    }
    current->Close(current);
  }
  UINTN length = StrLen(path.Get());
  if (CheckDirectoryHandle(Directory) != EFI_SUCCESS && length > 1 && path[length - 1] == u'\\') {
    path[length - 1] = 0;
  }
  *Path = path.Release();
  return EFI_SUCCESS;
}

// One level of a pattern ("\efi\*\x.efi"), searched in Directory; the matches of its last
// level are appended to *List. Parent is the entry of Directory itself (null at the root).
EFI_STATUS SearchPatternLevel(const CHAR16 *Pattern, SHELL_FILE_HANDLE Directory, EFI_SHELL_FILE_INFO **List,
                              EFI_SHELL_FILE_INFO *Parent, const CHAR16 *Prefix) {
  if (*Pattern == u'\\') ++Pattern;
  const CHAR16 *rest = StrChr(Pattern, u'\\');
  if (rest == nullptr) rest = Pattern + StrLen(Pattern);
  // For "\efi\*\x.efi" the level is "efi", of length 3, and rest is "\*\x.efi", which the next
  // call receives.
  UINTN levelLength = static_cast<UINTN>(rest - Pattern);

  if (levelLength == 0) {
    // Two separators in a row leave an empty level; the recursive call skips the next '\' and goes
    // on in the same directory.
    if (*rest != 0) return SearchPatternLevel(rest, Directory, List, Parent, Prefix);
    // The pattern names the directory itself.
    EFI_SHELL_FILE_INFO *entry = nullptr;
    if (Parent != nullptr) {
      entry = DuplicateShellFileInfo(Parent, TRUE);
    } else {
      PoolPtr<EFI_FILE_INFO> info(GetFileInfo(Directory));
      entry = NewShellFileInfo(Prefix, u"\\", Directory, info.Get());
    }
    if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
    // The directory handle belongs to the caller. Clearing it keeps a later free of this entry
    // from closing a directory that is still being searched.
    entry->Handle = nullptr;
    EFI_STATUS status = AppendEntry(List, entry);
    if (EFI_ERROR(status)) FreeShellFileInfo(entry);
    return status;
  }

  PoolPtr<CHAR16> level(AllocateZeroPoolOf<CHAR16>(levelLength + 1));
  if (!level) return EFI_OUT_OF_RESOURCES;
  CopyMem(level.Get(), Pattern, levelLength * sizeof(CHAR16));

  EFI_SHELL_FILE_INFO *entries = nullptr;
  EFI_STATUS status = ShellFindFilesInDir(Directory, &entries);
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;  // an empty directory matches nothing
  if (EFI_ERROR(status)) return status;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&entries->Link)) {
    if (!MatchesLevel(entry.FileName, level.Get())) continue;
    // A listing made from a handle with no remembered path has names such as "\efi\x". The prefix
    // turns them into "fs0:\efi\x", which can be opened by name below.
    if (StrChr(entry.FullName, u':') == nullptr) {
      CHAR16 *full = AppendFormatted(nullptr, u"%s%s", Prefix, entry.FullName);
      if (full == nullptr) {
        status = EFI_OUT_OF_RESOURCES;
        break;
      }
      FreePool(const_cast<CHAR16 *>(entry.FullName));
      entry.FullName = full;
    }
    if (*rest == 0) {
      // The match is copied because entries is freed as a whole at the end, while the copy lives
      // on in the caller's list.
      EFI_SHELL_FILE_INFO *copy = DuplicateShellFileInfo(&entry, FALSE);
      status = copy != nullptr ? AppendEntry(List, copy) : EFI_OUT_OF_RESOURCES;
      if (EFI_ERROR(status)) {
        FreeShellFileInfo(copy);
        break;
      }
      continue;
    }
    // Only directories are searched further; "." and ".." never.
    if (IsDotName(entry.FileName)) continue;
    // An entry without file information is not ruled out; the attempt to open and list it decides.
    if (entry.Info != nullptr && (entry.Info->Attribute & EFI_FILE_DIRECTORY) == 0) continue;
    SHELL_FILE_HANDLE subdirectory = nullptr;
    entry.Status = ShellOpenFileByName(entry.FullName, &subdirectory, EFI_FILE_MODE_READ);
    // A directory that does not open is passed over, and the search goes on with its siblings.
    if (EFI_ERROR(entry.Status)) continue;
    entry.Handle = subdirectory;
    // The entry goes along as Parent, so a pattern ending in '\', such as "\efi\", can return the
    // directory itself.
    status = SearchPatternLevel(rest, subdirectory, List, &entry, Prefix);
    ShellCloseFile(subdirectory);
    // The handle is closed already; left in the entry, it would be closed again when the listing
    // is freed.
    entry.Handle = nullptr;
    if (EFI_ERROR(status)) break;
  }
  ShellFreeFileList(&entries);
  return status;
}

}  // namespace

EFI_STATUS ReadFirstDirectoryEntry(SHELL_FILE_HANDLE Directory, EFI_FILE_INFO **Info) {
  if (Directory == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  *Info = nullptr;
  if (CheckDirectoryHandle(Directory) != EFI_SUCCESS) return EFI_NOT_FOUND;
  PoolPtr<EFI_FILE_INFO> buffer(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(DIRECTORY_ENTRY_SIZE)));
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  // Directory reads continue from the current position, so a handle that was read before has to be
  // rewound.
  EFI_STATUS status = SetFilePosition(Directory, 0);
  if (EFI_ERROR(status)) return status;
  UINTN size = DIRECTORY_ENTRY_SIZE;
  status = ReadFile(Directory, &size, buffer.Get());
  if (EFI_ERROR(status)) return status;
  // A read of zero bytes is the end of the directory, so there is no first entry.
  if (size == 0) return EFI_NOT_FOUND;
  *Info = buffer.Release();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellFindFilesInDir(SHELL_FILE_HANDLE FileDirHandle, EFI_SHELL_FILE_INFO **FileList) {
  if (FileDirHandle == nullptr || FileList == nullptr) return EFI_INVALID_PARAMETER;
  *FileList = nullptr;
  auto *directory = static_cast<EFI_FILE_PROTOCOL *>(FileDirHandle);
  CHAR16 *rawPath = nullptr;
  EFI_STATUS status = DirectoryPathOf(directory, &rawPath);
  if (EFI_ERROR(status)) return status;
  PoolPtr<CHAR16> path(rawPath);
  if (const CHAR16 *names = FilePathOfHandle(directory)) {
    const CHAR16 *end = StrChr(names, u';');
    // Of several names separated by ';' the first is used: "fs0:;blk1:" gives length 4, and with
    // "\efi\" the full path is "fs0:\efi\".
    UINTN length = end != nullptr ? static_cast<UINTN>(end - names) : StrLen(names);
    CHAR16 *full = AppendFormatted(nullptr, u"%.*s%s", length, names, path.Get());
    if (full == nullptr) return EFI_OUT_OF_RESOURCES;
    path.Reset(full);
  }

  EFI_SHELL_FILE_INFO *list = nullptr;
  EFI_FILE_INFO *info = nullptr;
  status = ReadFirstDirectoryEntry(FileDirHandle, &info);
  // One buffer serves the whole listing, which works because NewShellFileInfo copies what it needs
  // before the next read overwrites it.
  for (BOOLEAN noFile = FALSE; !EFI_ERROR(status) && !noFile;
       status = ReadNextDirectoryEntry(FileDirHandle, info, &noFile)) {
    EFI_SHELL_FILE_INFO *entry = NewShellFileInfo(path.Get(), info->FileName, nullptr, info);
    status = entry != nullptr ? AppendEntry(&list, entry) : EFI_OUT_OF_RESOURCES;
    if (EFI_ERROR(status)) {
      // AppendEntry did not take the entry, so it is freed here; it is null when its creation
      // failed.
      FreeShellFileInfo(entry);
      FreePool(info);
      break;
    }
  }
  if (EFI_ERROR(status) || list == nullptr) {
    // A read error leaves the buffer with us; the end of the listing has freed it.
    if (EFI_ERROR(status) && status != EFI_OUT_OF_RESOURCES) FreePool(info);
    if (list != nullptr) ShellFreeFileList(&list);
    // A listing without entries is reported as not found, which SearchPatternLevel treats as no
    // match and not as an error.
    return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  }
  *FileList = list;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellFindFiles(const CHAR16 *FilePattern, EFI_SHELL_FILE_INFO **FileList) {
  if (FilePattern == nullptr || FileList == nullptr) return EFI_INVALID_PARAMETER;
  const CHAR16 *colon = StrChr(FilePattern, u':');
  if (colon == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<CHAR16> pattern(StrDuplicate(FilePattern));
  if (!pattern) return EFI_OUT_OF_RESOURCES;
  NormalizePath(pattern.Get());
  // The colon was checked in the caller's text. For "fs0:\efi\*" the prefix becomes "fs0:", and
  // the search starts at "\efi\*".
  CHAR16 *afterColon = StrChr(pattern.Get(), u':') + 1;
  UINTN prefixLength = static_cast<UINTN>(afterColon - pattern.Get());
  PoolPtr<CHAR16> prefix(AllocateZeroPoolOf<CHAR16>(prefixLength + 1));
  if (!prefix) return EFI_OUT_OF_RESOURCES;
  CopyMem(prefix.Get(), pattern.Get(), prefixLength * sizeof(CHAR16));

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(ShellGetDevicePathFromFilePath(prefix.Get()));
  if (!path) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE root = nullptr;
  EFI_STATUS status = ShellOpenRoot(path.Get(), &root);
  if (EFI_ERROR(status)) return status;
  // Matches are appended to the list *FileList already heads; if it is null, the first match
  // creates the head. The caller must therefore set it before the call.
  status = SearchPatternLevel(afterColon, root, FileList, nullptr, prefix.Get());
  // The root can be closed at once, because the entries returned do not hold its handle.
  ShellCloseFile(root);
  if (*FileList == nullptr || IsListEmpty(&(*FileList)->Link)) return EFI_NOT_FOUND;
  return status;
}
