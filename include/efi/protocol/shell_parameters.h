// Shell Parameters protocol: the arguments and standard handles of an image the shell starts.
#pragma once
#include "efi/shell_types.h"

#define EFI_SHELL_PARAMETERS_PROTOCOL_GUID \
  EFI_GUID_INIT(0x752f3136, 0x4e16, 0x4fdc, 0xa2, 0x2a, 0xe5, 0xf4, 0x68, 0x12, 0xf4, 0xca)
inline constexpr EFI_GUID gEfiShellParametersProtocolGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;

struct EFI_SHELL_PARAMETERS_PROTOCOL {
  CHAR16 **Argv;
  UINTN Argc;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErr;
};
static_assert(offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, Argc) == 8 &&
              offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, StdIn) == 16 &&
              offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, StdErr) == 32 && sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 40);
