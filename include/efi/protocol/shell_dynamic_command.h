// Shell Dynamic Command protocol: a command another image adds to the shell.
#pragma once
#include "efi/protocol/shell.h"
#include "efi/protocol/shell_parameters.h"
#include "efi/system_table.h"

// Describes a command that lives in another image: that image installs one table per command, and
// the shell finds it by name. The shell then calls Handler to run the command or GetHelp to
// describe it, passing the table back as This.
#define EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3c7200e9, 0x005f, 0x4ea4, 0x87, 0xde, 0xa3, 0xdf, 0xac, 0x8a, 0x27, 0xc3)
inline constexpr EFI_GUID gEfiShellDynamicCommandProtocolGuid = EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL_GUID;

// Declared ahead because both function types below take a pointer to the table that holds them.
struct EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL;
typedef SHELL_STATUS(EFIAPI *SHELL_COMMAND_HANDLER)(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *This,
                                                    EFI_SYSTEM_TABLE *SystemTable,
                                                    EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters,
                                                    EFI_SHELL_PROTOCOL *Shell);
// Returns the help text as pool memory the caller frees.
typedef CHAR16 *(EFIAPI *SHELL_COMMAND_GETHELP)(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *This, const CHAR8 *Language);

struct EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL {
  const CHAR16 *CommandName;
  // Receives its arguments through ShellParameters and answers with a SHELL_STATUS, not an
  // EFI_STATUS.
  SHELL_COMMAND_HANDLER Handler;
  SHELL_COMMAND_GETHELP GetHelp;
};
static_assert(offsetof(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL, Handler) == 8 &&
              offsetof(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL, GetHelp) == 16 &&
              sizeof(EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL) == 24);
