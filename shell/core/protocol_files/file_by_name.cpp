// Opening, creating, deleting and closing shell files by name.
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "shell/command_registration.h"
#include "shell/console_files.h"
#include "shell/environment_store.h"
#include "shell/protocol_files.h"
#include "shell/shell_info.h"
#include "support/file.h"

namespace {

// Turns a shell file name into a handle by testing the special names first and treating whatever
// is left as a path. Console and null-device names yield shared file objects, a ">v" prefix yields
// a file over an environment variable, and a path is converted to a device path and opened through
// that. Creation knows just the ">v" prefix and paths. Deleting by name opens the file and hands
// it to the delete by handle, which, like closing, drops the path remembered for the handle before
// the handle goes away.
BOOLEAN IsNullDeviceName(const CHAR16 *Name) {
  return CompareCommandNames(Name, u"NUL") == 0 || CompareCommandNames(Name, u"NULL") == 0;
}

// The variable file of ">v" + Name. Writing (or creating) needs a volatile variable, or
// one that does not exist yet.
EFI_STATUS OpenVariableFile(const CHAR16 *Name, BOOLEAN Writing, SHELL_FILE_HANDLE *FileHandle) {
  BOOLEAN isVolatile = TRUE;
  EFI_STATUS status = IsVolatileVariable(Name, &isVolatile);
  if (EFI_ERROR(status)) return status;
  if (Writing && !isVolatile) return EFI_INVALID_PARAMETER;
  *FileHandle = CreateEnvVarFile(Name);
  return *FileHandle != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS OpenByPath(const CHAR16 *FileName, SHELL_FILE_HANDLE *FileHandle, UINT64 OpenMode, UINT64 Attributes) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(ShellGetDevicePathFromFilePath(FileName));
  // A malformed name, an unknown mapping and a failed allocation all come back as null, so all
  // three are reported as not found.
  if (!path) return EFI_NOT_FOUND;
  return OpenFileByDevicePath(path.Get(), FileHandle, OpenMode, Attributes);
}

}  // namespace

EFI_STATUS EFIAPI ShellOpenFileByName(const CHAR16 *FileName, SHELL_FILE_HANDLE *FileHandle, UINT64 OpenMode) {
  if (FileName == nullptr || FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (StrCmp(FileName, u">i") == 0) {
    // The test is on the write bit alone, so read and write together are refused as well. ">o" and
    // ">e" refuse the read bit in the same way, which is why ShellDeleteFileByName, asking for
    // both, fails on these three names.
    if ((OpenMode & EFI_FILE_MODE_WRITE) != 0) return EFI_INVALID_PARAMETER;
    if (gShellInfo.ShellParameters == nullptr) return EFI_NOT_FOUND;
    *FileHandle = gShellInfo.ShellParameters->StdIn;
    return EFI_SUCCESS;
  }
  if (StrCmp(FileName, u">o") == 0 || StrCmp(FileName, u">e") == 0) {
    if ((OpenMode & EFI_FILE_MODE_READ) != 0) return EFI_INVALID_PARAMETER;
    *FileHandle = FileName[1] == u'o' ? &ConsoleOutFile : &ConsoleErrFile;
    return EFI_SUCCESS;
  }
  if (IsNullDeviceName(FileName)) {
    *FileHandle = &NullDeviceFile;
    return EFI_SUCCESS;
  }
  // Two characters are compared, so ">vpath" selects the variable "path".
  if (StrnCmp(FileName, u">v", 2) == 0) {
    return OpenVariableFile(FileName + 2, (OpenMode & EFI_FILE_MODE_WRITE) != 0, FileHandle);
  }
  return OpenByPath(FileName, FileHandle, OpenMode, 0);
}

EFI_STATUS EFIAPI ShellCreateFile(const CHAR16 *FileName, UINT64 FileAttribs, SHELL_FILE_HANDLE *FileHandle) {
  if (FileName == nullptr || FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (StrnCmp(FileName, u">v", 2) == 0) return OpenVariableFile(FileName + 2, TRUE, FileHandle);
  return OpenByPath(FileName, FileHandle, EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE,
                    FileAttribs);
}

EFI_STATUS EFIAPI ShellDeleteFileByName(const CHAR16 *FileName) {
  // Only an existing file is opened: deleting must never create one first.
  SHELL_FILE_HANDLE handle = nullptr;
  EFI_STATUS status = ShellOpenFileByName(FileName, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
  if (EFI_ERROR(status)) return status;
  // Deleting also closes the handle, so there is no close here.
  return ShellDeleteFile(handle);
}

EFI_STATUS EFIAPI ShellDeleteFile(SHELL_FILE_HANDLE FileHandle) {
  // The path record is keyed by the handle, so it goes while the handle is still valid.
  ForgetFilePath(static_cast<EFI_FILE_PROTOCOL *>(FileHandle));
  return DeleteFile(FileHandle);
}

EFI_STATUS EFIAPI ShellCloseFile(SHELL_FILE_HANDLE FileHandle) {
  ForgetFilePath(static_cast<EFI_FILE_PROTOCOL *>(FileHandle));
  return CloseFileChecked(FileHandle);
}
