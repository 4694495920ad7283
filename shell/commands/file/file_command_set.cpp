// The file command set as the shell registers it: the one table of its commands, in
// registration order (attrib, cd, cp, load, map, mkdir, mv, parse, reset, set, ls, rm,
// vol, date, time, timezone; date, time and timezone need support level 3, the others
// the set's level 2).
#include "FileCommandStrings.h"
#include "file_commands.h"
#include "shell/command_set.h"

// Describes the file commands as one constant object from which the shell can register them. Each
// row of the table ties a command's name to its handler and its help token, and gFileCommandSet
// joins that table to the string package. The package's handle is shared state: it is defined
// here, handed out by address in gFileCommandSet, and read by FileKit when a command prints. It
// starts as null, so the strings have to be published before a handler prints a message.
EFI_HII_HANDLE gFileHiiHandle;

// Each handler is in its own file (attrib_command.cpp, ...).
SHELL_STATUS EFIAPI AttribCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// The handlers are declared outside the unnamed namespace because their definitions are in other
// source files; inside it they would be separate local functions without a body.
SHELL_STATUS EFIAPI CdCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI MapCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI VolCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI CpCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI LoadCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI MkdirCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI MvCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ParseCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ResetCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI SetCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI LsCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI RmCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DateCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI TimeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI TimezoneCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

namespace {

// A last column of 0 leaves the command at the set's own level, while 3 raises it for that row
// alone: ls comes with level 2, date with level 3. The fourth column is FALSE for set only, so
// take care when copying that row.
const CommandSetCommand FileCommands[] = {
    {u"attrib", AttribCommandMain, FileToken::AttribHelp, TRUE, 0},
    {u"cd", CdCommandMain, FileToken::CdHelp, TRUE, 0},
    {u"cp", CpCommandMain, FileToken::CpHelp, TRUE, 0},
    {u"load", LoadCommandMain, FileToken::LoadHelp, TRUE, 0},
    {u"map", MapCommandMain, FileToken::MapHelp, TRUE, 0},
    {u"mkdir", MkdirCommandMain, FileToken::MkdirHelp, TRUE, 0},
    {u"mv", MvCommandMain, FileToken::MvHelp, TRUE, 0},
    {u"parse", ParseCommandMain, FileToken::ParseHelp, TRUE, 0},
    {u"reset", ResetCommandMain, FileToken::ResetHelp, TRUE, 0},
    {u"set", SetCommandMain, FileToken::SetHelp, FALSE, 0},
    {u"ls", LsCommandMain, FileToken::LsHelp, TRUE, 0},
    {u"rm", RmCommandMain, FileToken::RmHelp, TRUE, 0},
    {u"vol", VolCommandMain, FileToken::VolHelp, TRUE, 0},
    {u"date", DateCommandMain, FileToken::DateHelp, TRUE, 3},
    {u"time", TimeCommandMain, FileToken::TimeHelp, TRUE, 3},
    {u"timezone", TimezoneCommandMain, FileToken::TimezoneHelp, TRUE, 3},
};

}  // namespace

// A const object at namespace scope is local to its source file by default; extern makes this one
// visible to the linker. The span is built from the array itself, so a new row needs no count
// changed.
extern const CommandSetContents gFileCommandSet = {
    FileCommandStrings,
    &gFileHiiHandle,
    Span<const CommandSetCommand>(FileCommands),
    nullptr,
};
