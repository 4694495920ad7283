// The diagnostic command set as the shell registers it.
#include "DebugCommandStrings.h"
#include "debug_command.h"
#include "shell/command_set.h"

// Ties the command names to their handlers and help pages and hands the shell one descriptor for
// the whole set. The handle defined here starts as zero and is passed by address, so it can be
// filled in after the descriptor is built. DebugKit, which the handlers print through, is bound to
// the same variable, so their messages depend on the string package being published first.
EFI_HII_HANDLE gDebugHiiHandle;

// Each handler is in its own file (setvar_command.cpp, ...).
SHELL_STATUS EFIAPI SetsizeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// These declarations must agree with the definitions by hand: another parameter list would declare
// a different function and fail at link time.
SHELL_STATUS EFIAPI CompCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ModeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI MemmapCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EficompressCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EfidecompressCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DmemCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI LoadpciromCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI MmCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI SetvarCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI PciCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI SermodeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DmpstoreCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DblkCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI SmbiosviewCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// The editors are in shell/editors.
SHELL_STATUS EFIAPI EditCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI HexeditCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

namespace {

// A new command needs a declaration above, a row here and a help token in DebugToken. The names
// are separate from the Name constants that dblk and dmpstore print in their messages, so a rename
// has to change both.
const CommandSetCommand DebugCommands[] = {
    {u"setsize", SetsizeCommandMain, DebugToken::SetsizeHelp, TRUE, 0},
    {u"comp", CompCommandMain, DebugToken::CompHelp, TRUE, 0},
    {u"mode", ModeCommandMain, DebugToken::ModeHelp, TRUE, 0},
    {u"memmap", MemmapCommandMain, DebugToken::MemmapHelp, TRUE, 0},
    {u"eficompress", EficompressCommandMain, DebugToken::EficompressHelp, TRUE, 0},
    {u"efidecompress", EfidecompressCommandMain, DebugToken::EfidecompressHelp, TRUE, 0},
    {u"dmem", DmemCommandMain, DebugToken::DmemHelp, TRUE, 0},
    {u"loadpcirom", LoadpciromCommandMain, DebugToken::LoadpciromHelp, TRUE, 0},
    {u"mm", MmCommandMain, DebugToken::MmHelp, TRUE, 0},
    {u"setvar", SetvarCommandMain, DebugToken::SetvarHelp, TRUE, 0},
    {u"pci", PciCommandMain, DebugToken::PciHelp, TRUE, 0},
    {u"sermode", SermodeCommandMain, DebugToken::SermodeHelp, TRUE, 0},
    {u"smbiosview", SmbiosviewCommandMain, DebugToken::SmbiosviewHelp, TRUE, 0},
    {u"dmpstore", DmpstoreCommandMain, DebugToken::DmpstoreHelp, TRUE, 0},
    {u"dblk", DblkCommandMain, DebugToken::DblkHelp, TRUE, 0},
    {u"edit", EditCommandMain, DebugToken::EditHelp, TRUE, 0},
    {u"hexedit", HexeditCommandMain, DebugToken::HexeditHelp, TRUE, 0},
};

}  // namespace

// Without extern, a const object at namespace scope has internal linkage and other sources could
// not refer to it. The span is made from the array itself, so a new row needs no count changed.
extern const CommandSetContents gDebugCommandSet = {
    DebugCommandStrings,
    &gDebugHiiHandle,
    Span<const CommandSetCommand>(DebugCommands),
    nullptr,
};
