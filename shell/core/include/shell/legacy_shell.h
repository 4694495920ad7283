// The older shell interfaces: ShellEnvironment2 and ShellInterface, which an earlier
// generation of shells installed for the images they ran. This shell installs neither; a
// client that finds neither the Shell protocol nor the Shell-parameters protocol falls
// back to them when the platform offers them.
//
// Their layout here is this system's own: only the operations below are ever called.
#pragma once
#include "base/list.h"
#include "efi/file_info.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/file.h"

#define SHELL_ENVIRONMENT2_PROTOCOL_GUID \
  EFI_GUID_INIT(0x47c7b221, 0xc42a, 0x11d2, 0x8e, 0x57, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gShellEnvironment2ProtocolGuid = SHELL_ENVIRONMENT2_PROTOCOL_GUID;
// The signature that tells a ShellEnvironment2 instance from the older instances under
// the same protocol GUID.
#define SHELL_ENVIRONMENT2_SIGNATURE_GUID \
  EFI_GUID_INIT(0xd2c18636, 0x40e5, 0x4eb5, 0xa3, 0x1b, 0x36, 0x69, 0x5f, 0xd4, 0x2c, 0x87)
inline constexpr EFI_GUID gShellEnvironment2SignatureGuid = SHELL_ENVIRONMENT2_SIGNATURE_GUID;
#define SHELL_INTERFACE_PROTOCOL_GUID \
  EFI_GUID_INIT(0x47c7b223, 0xc42a, 0x11d2, 0x8e, 0x57, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gShellInterfaceProtocolGuid = SHELL_INTERFACE_PROTOCOL_GUID;

// One entry of a wildcard expansion.
struct ShellEnvironment2FileArg {
  LIST_ENTRY Link;
  EFI_STATUS Status;          // the open's status; only entries with 0 are usable
  CHAR16 *FullName;
  CHAR16 *FileName;
  EFI_FILE_PROTOCOL *Handle;  // open; freeing the list closes it
  EFI_FILE_INFO *Info;
};
static_assert(offsetof(ShellEnvironment2FileArg, Status) == 16 && offsetof(ShellEnvironment2FileArg, Info) == 48 &&
              sizeof(ShellEnvironment2FileArg) == 56);

struct ShellEnvironment2 {
  EFI_GUID Signature;  // gShellEnvironment2SignatureGuid
  // The variable's value, or null; the environment keeps the text.
  const CHAR16 *(EFIAPI *GetEnv)(const CHAR16 *Name);
  // The current directory of Mapping (null: of the current mapping), or null.
  const CHAR16 *(EFIAPI *CurDir)(const CHAR16 *Mapping);
  // TRUE once the user asked to stop the running command.
  BOOLEAN(EFIAPI *GetExecutionBreak)();
  // A new pool device path for a file name, or null.
  EFI_DEVICE_PATH_PROTOCOL *(EFIAPI *NameToPath)(const CHAR16 *Name);
  // Appends a ShellEnvironment2FileArg per name that Pattern matches to ListHead.
  EFI_STATUS(EFIAPI *FileMetaArg)(const CHAR16 *Pattern, LIST_ENTRY *ListHead);
  // Closes and frees every entry of a list FileMetaArg filled.
  EFI_STATUS(EFIAPI *FreeFileList)(LIST_ENTRY *ListHead);
  // Page break on from StartRow; AutoWrap as the console should do it.
  VOID(EFIAPI *EnablePageBreak)(INT32 StartRow, BOOLEAN AutoWrap);
};
static_assert(offsetof(ShellEnvironment2, GetEnv) == 16 && offsetof(ShellEnvironment2, EnablePageBreak) == 64 &&
              sizeof(ShellEnvironment2) == 72);

struct ShellInterface {
  // The running command's arguments (Argv[0] is its name).
  CHAR16 **Argv;
  UINTN Argc;
  // The redirection arguments that were taken off the command line; none: 0.
  CHAR16 **RedirArgv;
  UINTN RedirArgc;
  EFI_FILE_PROTOCOL *StdIn;
  EFI_FILE_PROTOCOL *StdOut;
  EFI_FILE_PROTOCOL *StdErr;
};
static_assert(offsetof(ShellInterface, RedirArgc) == 24 && offsetof(ShellInterface, StdOut) == 40 &&
              sizeof(ShellInterface) == 56);

// A ShellEnvironment2 instance with the right signature: the one on ImageHandle, else the
// first handle's that carries one (*Handle receives where it was found; the instance is
// opened GET_PROTOCOL by ImageHandle there). EFI_NOT_FOUND when there is none.
EFI_STATUS FindShellEnvironment2(EFI_HANDLE ImageHandle, ShellEnvironment2 **Environment, EFI_HANDLE *Handle);

// The ShellInterface instance on ImageHandle (opened GET_PROTOCOL by it); EFI_NOT_FOUND.
EFI_STATUS FindShellInterface(EFI_HANDLE ImageHandle, ShellInterface **Interface);

// Writes the UCS-2 Text (Characters long) to the interface's standard output: the size
// is given in bytes when the command line held redirections, in characters when it held
// none.
EFI_STATUS WriteThroughShellInterface(ShellInterface *Interface, const CHAR16 *Text, UINTN Characters);
