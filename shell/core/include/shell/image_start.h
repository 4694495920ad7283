// Starting other images from the shell, and the Shell protocol's Execute member.
//
// A started image gets its own Shell-parameters instance on its image handle while it
// runs: the argument vector of its command line (Argv[0] is the image's file path) and
// the shell's standard handles of the moment, so a redirected or piped command line
// gives the image the redirected handles. Only applications are started.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/protocol/shell.h"

// Loads the image DevicePath for *ParentImageHandle and runs it with CommandLine (a caret
// before '#' dropped) as its load options and its argument vector. With an Environment
// (null-terminated "name=value" strings) the shell's variables are exactly those while it
// runs, and put back afterwards. EFI_SUCCESS once the image ran: its exit status is then
// in *StartStatus. An image that is not an application is unloaded with "The image is not
// an application." and EFI_UNSUPPORTED; load and set-up failures are returned as they are.
EFI_STATUS StartShellImage(EFI_HANDLE *ParentImageHandle, const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                           const CHAR16 *CommandLine, CHAR16 **Environment, EFI_STATUS *StartStatus);

// EFI_SHELL_PROTOCOL.Execute: runs CommandLine in a nested copy of this shell
// ("Shell.efi -exit " and the line; *StatusCode is that shell's exit status). When this
// shell was started with "-nonest" and "nonesting" still reads "True", the line runs here
// instead, through the command-line processor (*StatusCode is the command's status).
EFI_STATUS EFIAPI ShellExecute(EFI_HANDLE *ParentImageHandle, const CHAR16 *CommandLine, CHAR16 **Environment,
                               EFI_STATUS *StatusCode);
