// The shell modules the command line, the start-up and the Shell protocol call, by their
// headers. (Each took the place of a stand-in here when it was built.)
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
// Built: the console logger (InstallConsoleLogger, RemoveConsoleLogger,
// ResetConsoleLoggerForLine), help texts (GetCommandHelpText) and protocol names
// (LookupProtocolName, LookupGuidByName, ShellRegisterGuidName).
#include "shell/console_logger.h"
#include "shell/help_reader.h"
#include "shell/protocol_names.h"
