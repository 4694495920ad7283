// The script-control command set as the shell registers it.
#include "ScriptCommandStrings.h"
#include "script_commands.h"
#include "shell/command_set.h"

// Each handler is in the file of its command (for_command.cpp, ...).
SHELL_STATUS EFIAPI ForCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EndforCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI GotoCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShiftCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ExitCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI StallCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI IfCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ElseCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EndifCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

namespace {

// Only exit stores its status in "lasterror": the others steer the script and leave the
// status of the command before them.
const CommandSetCommand ScriptCommands[] = {
    {u"stall", StallCommandMain, ScriptToken::HelpStall, FALSE, 0},
    {u"for", ForCommandMain, ScriptToken::HelpFor, FALSE, 0},
    {u"goto", GotoCommandMain, ScriptToken::HelpGoto, FALSE, 0},
    {u"if", IfCommandMain, ScriptToken::HelpIf, FALSE, 0},
    {u"shift", ShiftCommandMain, ScriptToken::HelpShift, FALSE, 0},
    {u"exit", ExitCommandMain, ScriptToken::HelpExit, TRUE, 0},
    {u"else", ElseCommandMain, ScriptToken::HelpElse, FALSE, 0},
    {u"endif", EndifCommandMain, ScriptToken::HelpEndif, FALSE, 0},
    {u"endfor", EndforCommandMain, ScriptToken::HelpEndfor, FALSE, 0},
};

}  // namespace

extern const CommandSetContents gScriptCommandSet = {
    ScriptCommandStrings,
    &gScriptHiiHandle,
    Span<const CommandSetCommand>(ScriptCommands),
    nullptr,
};
