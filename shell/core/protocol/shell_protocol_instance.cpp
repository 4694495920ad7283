// The shell's EFI_SHELL_PROTOCOL table, in the UEFI Shell 2.2 member order; each member
// lives with the module that owns its work.
#include "shell/image_start.h"
#include "shell/mappings.h"
#include "shell/protocol_files.h"
#include "shell/protocol_names.h"
#include "shell/script_engine.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "support/file.h"

// Builds the single table through which other images call the shell, binding each slot to a
// function by position. The script, root-shell and page-break queries are answered here from shell
// state; the other slots point straight at functions defined elsewhere. The ExecutionBreak slot
// starts null: InstallShellProtocol creates the event before it publishes the table, and
// RestoreOlderShellInstances closes it after the table is withdrawn.
EFI_STATUS EFIAPI ShellGetDeviceName(EFI_HANDLE DeviceHandle, EFI_SHELL_DEVICE_NAME_FLAGS Flags, const CHAR8 *Language,
                                     CHAR16 **BestDeviceName);
EFI_STATUS EFIAPI ShellGetGuidName(const EFI_GUID *Guid, const CHAR16 **GuidName);
EFI_STATUS EFIAPI ShellGetGuidFromName(const CHAR16 *GuidName, EFI_GUID *Guid);
EFI_STATUS EFIAPI ShellGetHelpText(const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText);

BOOLEAN EFIAPI ShellBatchIsActive() { return ScriptIsRunning(); }
BOOLEAN EFIAPI ShellIsRootShell() { return gShellInfo.RootShell; }
// Page breaking is one flag and not a count, so a single disable undoes two enables.
VOID EFIAPI ShellEnablePageBreak() { gShellInfo.PageBreak = TRUE; }
VOID EFIAPI ShellDisablePageBreak() { gShellInfo.PageBreak = FALSE; }
BOOLEAN EFIAPI ShellGetPageBreak() { return gShellInfo.PageBreak; }

// The initializer is positional and the order is the binary interface. Swapping two members of the
// same type, such as ShellEnablePageBreak and ShellDisablePageBreak, would still compile and make
// clients call the wrong one.
EFI_SHELL_PROTOCOL gShellProtocolInstance = {
    ShellExecute,
    ShellGetEnv,
    ShellSetEnv,
    ShellGetAlias,
    ShellSetAlias,
    ShellGetHelpText,
    ShellGetDevicePathFromMap,
    ShellGetMapFromDevicePath,
    ShellGetDevicePathFromFilePath,
    ShellGetFilePathFromDevicePath,
    ShellSetMap,
    ShellGetCurDir,
    ShellSetCurDir,
    ShellOpenFileList,
    ShellFreeFileList,
    ShellRemoveDupInFileList,
    ShellBatchIsActive,
    ShellIsRootShell,
    ShellEnablePageBreak,
    ShellDisablePageBreak,
    ShellGetPageBreak,
    ShellGetDeviceName,
    GetFileInfo,
    SetFileInfo,
    ShellOpenFileByName,
    ShellCloseFile,
    ShellCreateFile,
    ReadFile,
    WriteFile,
    ShellDeleteFile,
    ShellDeleteFileByName,
    GetFilePosition,
    SetFilePosition,
    FlushFile,
    ShellFindFiles,
    ShellFindFilesInDir,
    GetFileSize,
    ShellOpenRoot,
    ShellOpenRootByHandle,
    nullptr,  // ExecutionBreak: created at start-up
    ShellMajorVersion,
    ShellMinorVersion,
    ShellRegisterGuidName,
    ShellGetGuidName,
    ShellGetGuidFromName,
    ShellGetEnvEx,
};
