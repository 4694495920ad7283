// The shell's EFI_SHELL_PROTOCOL table, in the UEFI Shell 2.2 member order. Members of
// modules the shell does not have yet answer EFI_UNSUPPORTED (or null, FALSE).
#include "shell/pending_modules.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "support/file.h"

EFI_STATUS EFIAPI ShellGetDeviceName(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags, const CHAR8 *Language,
                                     CHAR16 **BestDeviceName);
EFI_STATUS EFIAPI ShellGetGuidName(const EFI_GUID *Guid, const CHAR16 **GuidName);
EFI_STATUS EFIAPI ShellGetGuidFromName(const CHAR16 *GuidName, EFI_GUID *Guid);
EFI_STATUS EFIAPI ShellGetHelpText(const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText);

BOOLEAN EFIAPI ShellBatchIsActive() { return ScriptIsRunning(); }
BOOLEAN EFIAPI ShellIsRootShell() { return gShellInfo.RootShell; }
VOID EFIAPI ShellEnablePageBreak() { gShellInfo.PageBreak = TRUE; }
VOID EFIAPI ShellDisablePageBreak() { gShellInfo.PageBreak = FALSE; }
BOOLEAN EFIAPI ShellGetPageBreak() { return gShellInfo.PageBreak; }

namespace {

// Execute, file lists and files by name, mappings and GUID registration belong to modules
// that are not part of the shell yet.
EFI_STATUS EFIAPI ExecuteUnsupported(EFI_HANDLE *, const CHAR16 *, CHAR16 **, EFI_STATUS *) { return EFI_UNSUPPORTED; }
const EFI_DEVICE_PATH_PROTOCOL *EFIAPI GetDevicePathFromMapUnsupported(const CHAR16 *) { return nullptr; }
const CHAR16 *EFIAPI GetMapFromDevicePathUnsupported(EFI_DEVICE_PATH_PROTOCOL **) { return nullptr; }
EFI_DEVICE_PATH_PROTOCOL *EFIAPI GetDevicePathFromFilePathUnsupported(const CHAR16 *) { return nullptr; }
CHAR16 *EFIAPI GetFilePathFromDevicePathUnsupported(const EFI_DEVICE_PATH_PROTOCOL *) { return nullptr; }
EFI_STATUS EFIAPI SetMapUnsupported(const EFI_DEVICE_PATH_PROTOCOL *, const CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI OpenFileListUnsupported(const CHAR16 *, UINT64, EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI FileListUnsupported(EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI OpenFileByNameUnsupported(const CHAR16 *, SHELL_FILE_HANDLE *, UINT64) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CloseFileUnsupported(SHELL_FILE_HANDLE) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI CreateFileUnsupported(const CHAR16 *, UINT64, SHELL_FILE_HANDLE *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI DeleteFileByNameUnsupported(const CHAR16 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI FindFilesUnsupported(const CHAR16 *, EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI FindFilesInDirUnsupported(SHELL_FILE_HANDLE, EFI_SHELL_FILE_INFO **) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI OpenRootUnsupported(EFI_DEVICE_PATH_PROTOCOL *, SHELL_FILE_HANDLE *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI OpenRootByHandleUnsupported(EFI_HANDLE, SHELL_FILE_HANDLE *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RegisterGuidNameUnsupported(const EFI_GUID *, const CHAR16 *) { return EFI_UNSUPPORTED; }

}  // namespace

EFI_SHELL_PROTOCOL gShellProtocolInstance = {
    ExecuteUnsupported,
    ShellGetEnv,
    ShellSetEnv,
    ShellGetAlias,
    ShellSetAlias,
    ShellGetHelpText,
    GetDevicePathFromMapUnsupported,
    GetMapFromDevicePathUnsupported,
    GetDevicePathFromFilePathUnsupported,
    GetFilePathFromDevicePathUnsupported,
    SetMapUnsupported,
    ShellGetCurDir,
    ShellSetCurDir,
    OpenFileListUnsupported,
    FileListUnsupported,  // FreeFileList
    FileListUnsupported,  // RemoveDupInFileList
    ShellBatchIsActive,
    ShellIsRootShell,
    ShellEnablePageBreak,
    ShellDisablePageBreak,
    ShellGetPageBreak,
    ShellGetDeviceName,
    GetFileInfo,
    SetFileInfo,
    OpenFileByNameUnsupported,
    CloseFileUnsupported,
    CreateFileUnsupported,
    ReadFile,
    WriteFile,
    DeleteFile,
    DeleteFileByNameUnsupported,
    GetFilePosition,
    SetFilePosition,
    FlushFile,
    FindFilesUnsupported,
    FindFilesInDirUnsupported,
    GetFileSize,
    OpenRootUnsupported,
    OpenRootByHandleUnsupported,
    nullptr,  // ExecutionBreak: created at start-up
    ShellMajorVersion,
    ShellMinorVersion,
    RegisterGuidNameUnsupported,
    ShellGetGuidName,
    ShellGetGuidFromName,
    ShellGetEnvEx,
};
