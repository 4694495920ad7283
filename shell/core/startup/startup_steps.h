// The steps of the shell's start-up and tear-down, in the order ShellEntry takes them.
#pragma once
#include "efi/status.h"

// The shell's own Shell-parameters instance from the image's load options and the
// "ShellOpt" variable; installed on the image handle (root shell) or in place of the
// parent's (nested shell).
EFI_STATUS InstallShellParameters();
// Uninstalls it (or gives the image handle the parent's back) and frees it.
VOID RemoveShellParameters();

// The start-up options of the client library's argument vector; FileToRun and
// FileOptions. EFI_INVALID_PARAMETER (after the message) for an unknown option.
EFI_STATUS ParseStartOptions();

// Ctrl-C (unless "-nointerrupt") and Ctrl-S (unless "-noconsolein") notifications on the
// console's extended input.
EFI_STATUS RegisterBreakKeys();
VOID UnregisterBreakKeys();

// The file named on the command line, or the startup script after its countdown.
// Returns the status of what ran.
EFI_STATUS RunStartupWork();

// The prompt loop: until an exit is requested.
VOID RunPromptLoop();

// The command sets' string packages and commands, and the built-in aliases.
VOID ConstructorList();
// Removes the command sets' string packages.
VOID WithdrawCommandSets();
