// The seam to the shell modules that are not built yet: redirection and pipes,
// starting images, the console logger, help texts and protocol names. Each routine here
// does the one honest thing the shell can do without its module (report EFI_UNSUPPORTED,
// find nothing, change nothing); the module that builds the real one replaces its
// declaration here and its definition in command_line/pending_modules.cpp.
#pragma once
#include "efi/protocol/shell.h"
#include "efi/protocol/shell_parameters.h"
// Built: scripts (ScriptIsRunning, ReplaceForLoopVariables, CurrentScriptLine, RunScript,
// FreeScriptStack).
#include "shell/script_engine.h"
// Built: mappings (CreateDefaultMappings) and files by name (SearchFileOnPath,
// CheckPlainFileName, CurrentDirectoryOpens).
#include "shell/client_files.h"
#include "shell/mappings.h"
// Built: redirection and pipes (SetUpRedirections, RunPipe, NewestPipeInput,
// IsCurrentPipeFile) and starting images (StartShellImage).
#include "shell/image_start.h"
#include "shell/redirection.h"

// Console logger: the shell writes to the console output directly; page breaks have no
// effect yet. Installing gives EFI_SUCCESS with nothing installed.
EFI_STATUS InstallConsoleLogger();
VOID RemoveConsoleLogger();
// Resets the logger's per-line state before a prompt.
VOID ResetConsoleLoggerForLine();

// Help texts: EFI_UNSUPPORTED.
EFI_STATUS GetCommandHelpText(const CHAR16 *FileName, const CHAR16 *Command, const CHAR16 *Sections,
                              CHAR16 **HelpText);

// Protocol names: no table yet; EFI_UNSUPPORTED.
EFI_STATUS LookupProtocolName(const EFI_GUID *Guid, CHAR16 **Name);
EFI_STATUS LookupGuidByName(const CHAR16 *Name, EFI_GUID *Guid);
