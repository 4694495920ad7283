// The shell's EFI_SHELL_PROTOCOL instance (UEFI Shell 2.2 layout) and the writers of
// environment variables and aliases behind its SetEnv and SetAlias members.
//
// Environment variables are UEFI variables under gShellVariableGuid: the data is the
// value's UCS-2 characters without a NUL, attributes 2 (volatile) or 3 (non-volatile).
// Aliases are UEFI variables under gShellAliasGuid named by the alias folded to lower
// case (A-Z only): the data is the command text with its NUL.
//
// The strings GetEnv, GetEnvEx, GetAlias, GetCurDir and GetGuidName return go on the
// release list (QueueForRelease) and stay the shell's.
#pragma once
#include "efi/protocol/shell.h"

#define SHELL_VARIABLE_GUID \
  EFI_GUID_INIT(0x158def5a, 0xf656, 0x419c, 0xb0, 0x27, 0x7a, 0x31, 0x92, 0xc0, 0x79, 0xd2)
inline constexpr EFI_GUID gShellVariableGuid = SHELL_VARIABLE_GUID;
#define SHELL_ALIAS_GUID \
  EFI_GUID_INIT(0x0053d9d6, 0x2659, 0x4599, 0xa2, 0x6b, 0xef, 0x45, 0x36, 0xe6, 0x31, 0xa9)
inline constexpr EFI_GUID gShellAliasGuid = SHELL_ALIAS_GUID;

constexpr UINT32 ShellMajorVersion = 2;
constexpr UINT32 ShellMinorVersion = 2;

// The table the start-up installs.
extern EFI_SHELL_PROTOCOL gShellProtocolInstance;

// The variable writer. With a non-empty Value: the cache and the firmware variable take
// the value (attributes 2 when Volatile, else 3); when the firmware write fails the
// variable and the cache keep their old value and that error is returned. With a null or
// empty Value: the variable is deleted (its error returned) and the cache entry removed.
// Unlike SetEnv it writes the read-only names too.
EFI_STATUS SetShellVariable(const CHAR16 *Name, const CHAR16 *Value, BOOLEAN Volatile);
// TRUE for the names SetEnv refuses to write: those only the shell itself writes
// ("cwd", "lasterror", ...), and "nonesting" unless the shell started with -nonest.
BOOLEAN IsWriteProtectedVariable(const CHAR16 *Name);

// The alias writer. With an Alias: the variable named by the lower-cased Alias takes the
// Command text and its NUL. Without one: the variable named by the lower-cased Command is
// deleted (EFI_NOT_FOUND when there is none).
EFI_STATUS SetAliasVariable(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Volatile);

// Members the shell's own code calls directly as well.
//
// ShellSetAlias refuses (EFI_ACCESS_DENIED) a built-in alias or its command, and, unless
// Replace is TRUE, a Command that is itself an alias and an Alias that exists already:
// redefining an alias takes Replace TRUE.
const CHAR16 *EFIAPI ShellGetEnv(const CHAR16 *Name);
const CHAR16 *EFIAPI ShellGetEnvEx(const CHAR16 *Name, UINT32 *Attributes);
EFI_STATUS EFIAPI ShellSetEnv(const CHAR16 *Name, const CHAR16 *Value, BOOLEAN Volatile);
const CHAR16 *EFIAPI ShellGetAlias(const CHAR16 *Alias, BOOLEAN *Volatile);
EFI_STATUS EFIAPI ShellSetAlias(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Replace, BOOLEAN Volatile);
const CHAR16 *EFIAPI ShellGetCurDir(const CHAR16 *FileSystemMapping);
EFI_STATUS EFIAPI ShellSetCurDir(const CHAR16 *FileSystem, const CHAR16 *Dir);
BOOLEAN EFIAPI ShellBatchIsActive();
BOOLEAN EFIAPI ShellIsRootShell();
VOID EFIAPI ShellEnablePageBreak();
VOID EFIAPI ShellDisablePageBreak();
BOOLEAN EFIAPI ShellGetPageBreak();

// Installs gShellProtocolInstance: creates its ExecutionBreak event, then takes the place
// of every Shell protocol already installed (remembered in gShellInfo.ReplacedShells), or
// installs it on the shell's image handle when there is none. On success
// gShellInfo.ShellProtocol points to it.
EFI_STATUS InstallShellProtocol();
// Takes the instance off again: puts back every instance it replaced, or uninstalls it
// from the image handle; closes ExecutionBreak. EFI_SUCCESS.
EFI_STATUS RestoreOlderShellInstances();
