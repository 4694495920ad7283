// The miscellaneous command set as the shell registers it.
#include "MiscCommandStrings.h"
#include "help_command.h"
#include "misc_command.h"
#include "shell/command_set.h"

// Joins each command name to its handler and help page, and bundles that table with the string
// package for the shell to register. The handle defined here is shared by the whole set: messages
// are looked up through it, so it has to be filled in before a handler prints.
EFI_HII_HANDLE gMiscHiiHandle;

// Each handler is in its own file (type_command.cpp, ...).
SHELL_STATUS EFIAPI TypeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI TouchCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI VerCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI AliasCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ClsCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EchoCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI PauseCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI GetmtcCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI HelpCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

namespace {

// A new command needs a handler declaration above and a row here. Help tokens from MiscToken and
// HelpToken index the same package, so their numbers must not overlap.
const CommandSetCommand MiscCommands[] = {
    {u"type", TypeCommandMain, MiscToken::TypeHelp, TRUE, 0},
    {u"touch", TouchCommandMain, MiscToken::TouchHelp, TRUE, 0},
    {u"ver", VerCommandMain, MiscToken::VerHelp, TRUE, 0},
    {u"alias", AliasCommandMain, MiscToken::AliasHelp, TRUE, 0},
    {u"cls", ClsCommandMain, MiscToken::ClsHelp, TRUE, 0},
    // echo leaves "lasterror" alone.
    {u"echo", EchoCommandMain, MiscToken::EchoHelp, FALSE, 0},
    {u"pause", PauseCommandMain, MiscToken::PauseHelp, TRUE, 0},
    {u"getmtc", GetmtcCommandMain, MiscToken::GetmtcHelp, TRUE, 0},
    {u"help", HelpCommandMain, HelpToken::HelpPage, TRUE, 0},
};

}  // namespace

// The extern is needed because a const object at namespace scope is otherwise local to its file.
// The handle is given by address, so a value stored later is seen by the handlers.
extern const CommandSetContents gMiscCommandSet = {
    MiscCommandStrings,
    &gMiscHiiHandle,
    Span<const CommandSetCommand>(MiscCommands),
    nullptr,
};
