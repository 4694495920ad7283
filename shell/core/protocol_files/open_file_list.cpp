// Opening every file a pattern names, relative names taken from the current directory.
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/path_text.h"
#include "shell/protocol_files.h"
#include "shell/shell_protocol.h"
#include "support/print.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// The full pattern of Path: with a mapping as it is; a name beginning with '\' from the
// current mapping's root; any other name from the current directory.
CHAR16 *FullPattern(const CHAR16 *Path) {
  if (StrChr(Path, u':') != nullptr) return StrDuplicate(Path);
  const CHAR16 *cwd = ShellGetCurDir(nullptr);
  if (cwd == nullptr) return nullptr;
  if (Path[0] != u'\\') return AppendFormatted(nullptr, u"%s\\%s", cwd, Path);
  PoolPtr<CHAR16> root(AppendFormatted(nullptr, u"%s\\", cwd));
  if (!root) return nullptr;
  while (DropLastPathComponent(root.Get())) {
  }
  return AppendFormatted(root.Get(), u"%s", Path + 1);
}

}  // namespace

EFI_STATUS EFIAPI ShellOpenFileList(const CHAR16 *Path, UINT64 OpenMode, EFI_SHELL_FILE_INFO **FileList) {
  if (Path == nullptr || FileList == nullptr || *FileList == nullptr) return EFI_INVALID_PARAMETER;
  // The caller's text stays as it is.
  PoolPtr<CHAR16> copy(StrDuplicate(Path));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  const CHAR16 *name = NormalizePath(copy.Get());
  if (name[0] == u'.' && name[1] == u'\\') name += 2;
  PoolPtr<CHAR16> pattern(FullPattern(name));
  if (!pattern) return EFI_NOT_FOUND;
  NormalizePath(pattern.Get());

  EFI_STATUS status = ShellFindFiles(pattern.Get(), FileList);
  if (EFI_ERROR(status)) return status;
  BOOLEAN opened = FALSE;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&(*FileList)->Link)) {
    if (entry.Status != EFI_SUCCESS || entry.Handle != nullptr) continue;
    entry.Status = ShellOpenFileByName(entry.FullName, &entry.Handle, OpenMode);
    opened = TRUE;
  }
  return opened ? EFI_SUCCESS : EFI_NOT_FOUND;
}
