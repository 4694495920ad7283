// The table of the shell's command sets. Each set's contents come from its own library
// (shell/command_set.h); the build says which of them exist (SHELL_HAS_<SET>_COMMANDS).
#include "registration/command_set_table.h"

#if SHELL_HAS_FILE_COMMANDS
// Builds the constant table that ConstructorList walks to register commands and aliases, and that
// WithdrawCommandSets walks again to take the string packages back. Each conditional block turns
// its build switch into either the address of a set's contents or null, so the rows need no
// conditionals and stay in place when a library is left out. Row order matters because
// AddCommandEntry refuses a name that is already known: the earlier set keeps it.
extern const CommandSetContents gFileCommandSet;
#define FILE_SET_CONTENTS &gFileCommandSet
#else
#define FILE_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_SCRIPT_COMMANDS
extern const CommandSetContents gScriptCommandSet;
#define SCRIPT_SET_CONTENTS &gScriptCommandSet
#else
#define SCRIPT_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_MISC_COMMANDS
extern const CommandSetContents gMiscCommandSet;
#define MISC_SET_CONTENTS &gMiscCommandSet
#else
#define MISC_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_DRIVER_COMMANDS
extern const CommandSetContents gDriverCommandSet;
#define DRIVER_SET_CONTENTS &gDriverCommandSet
#else
#define DRIVER_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_DEBUG_COMMANDS
extern const CommandSetContents gDebugCommandSet;
#define DEBUG_SET_CONTENTS &gDebugCommandSet
#else
#define DEBUG_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_BCFG_COMMANDS
extern const CommandSetContents gBcfgCommandSet;
#define BCFG_SET_CONTENTS &gBcfgCommandSet
#else
#define BCFG_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_NETWORK_COMMANDS
extern const CommandSetContents gNetworkCommandSet;
#define NETWORK_SET_CONTENTS &gNetworkCommandSet
#else
#define NETWORK_SET_CONTENTS nullptr
#endif
#if SHELL_HAS_TFTP_COMMANDS
extern const CommandSetContents gTftpCommandSet;
#define TFTP_SET_CONTENTS &gTftpCommandSet
#else
#define TFTP_SET_CONTENTS nullptr
#endif

namespace {

// Rows carry a function, not a string; RegisterCommands hands the pointer to AddCommandEntry,
// which stores it in every entry of the set. The literals have static storage and must not be
// freed.
const CHAR16 *EFIAPI ShellCommandsHelpFile() { return u"ShellCommands"; }
const CHAR16 *EFIAPI Driver1HelpFile() { return u"Driver1Commands"; }
const CHAR16 *EFIAPI Debug1HelpFile() { return u"Debug1Commands"; }
const CHAR16 *EFIAPI TftpHelpFile() { return u"ShellCommand"; }

// The alias comes first here, while AddBuiltinAlias takes the command first; RegisterAliases swaps
// them. A command may include its argument, as "cd.." does with "cd ..".
constexpr BuiltinAliasRow FileAliases[] = {
    {u"del", u"rm"},  {u"dir", u"ls"},   {u"copy", u"cp"}, {u"md", u"mkdir"},  {u"cd..", u"cd .."},
    {u"cd\\", u"cd \\"}, {u"ren", u"mv"}, {u"move", u"mv"}, {u"mount", u"map"},
};
constexpr BuiltinAliasRow MiscAliases[] = {{u"cat", u"type"}};
constexpr BuiltinAliasRow DebugAliases[] = {{u"mem", u"dmem"}};

// The level applies only to commands whose own level is 0. With ShellSupportLevel 2, such a
// command of the misc set gets 3 and is refused, while one of the file set gets 2 and registers. A
// row level of 0 sets no limit. An empty profile adds nothing to the profiles text.
const CommandSetRow Sets[] = {
    {u"FileCommandSet",
     EFI_GUID_INIT(0xf95a7ccc, 0x4c55, 0x4426, 0xa7, 0xb4, 0xdc, 0x89, 0x61, 0x95, 0x0b, 0xae), ShellCommandsHelpFile,
     2, u"", nullptr, Span<const BuiltinAliasRow>(FileAliases), FILE_SET_CONTENTS},
    {u"ScriptCommandSet",
     EFI_GUID_INIT(0xdec5daa4, 0x6781, 0x4820, 0x9c, 0x63, 0xa7, 0xb0, 0xe4, 0xf1, 0xdb, 0x31), ShellCommandsHelpFile,
     1, u"", nullptr, Span<const BuiltinAliasRow>(), SCRIPT_SET_CONTENTS},
    {u"MiscCommandSet",
     EFI_GUID_INIT(0x4344558d, 0x4ef9, 0x4725, 0xb1, 0xe4, 0x33, 0x76, 0xe8, 0xd6, 0x97, 0x4f), ShellCommandsHelpFile,
     3, u"", nullptr, Span<const BuiltinAliasRow>(MiscAliases), MISC_SET_CONTENTS},
    {u"DriverCommandSet",
     EFI_GUID_INIT(0x0af0b742, 0x63ec, 0x45bd, 0x8d, 0xb6, 0x71, 0xad, 0x7f, 0x2f, 0xe8, 0xe8), Driver1HelpFile, 0,
     u"Driver1", nullptr, Span<const BuiltinAliasRow>(), DRIVER_SET_CONTENTS},
    {u"DebugCommandSet",
     EFI_GUID_INIT(0x25f200aa, 0xd3cb, 0x470a, 0xbf, 0x51, 0xe7, 0xd1, 0x62, 0xd2, 0x2e, 0x6f), Debug1HelpFile, 0,
     u"Debug1", nullptr, Span<const BuiltinAliasRow>(DebugAliases), DEBUG_SET_CONTENTS},
    {u"BcfgCommandSet",
     EFI_GUID_INIT(0x5f5f605d, 0x1583, 0x4a2d, 0xa6, 0xb2, 0xeb, 0x12, 0xda, 0xb4, 0xa2, 0xb6), ShellCommandsHelpFile,
     0, u"Debug1", u"Install1", Span<const BuiltinAliasRow>(), BCFG_SET_CONTENTS},
    {u"NetworkCommandSet",
     EFI_GUID_INIT(0xf3d301bb, 0xf4a5, 0x45a8, 0xb0, 0xb7, 0xfa, 0x99, 0x9c, 0x62, 0x37, 0xae), ShellCommandsHelpFile,
     0, u"network1", nullptr, Span<const BuiltinAliasRow>(), NETWORK_SET_CONTENTS},
    {u"TftpCommandSet",
     EFI_GUID_INIT(0x738a9314, 0x82c1, 0x4592, 0x8f, 0xf7, 0xc1, 0xbd, 0xf1, 0xb2, 0x0e, 0xd4), TftpHelpFile, 0,
     u"tftp", nullptr, Span<const BuiltinAliasRow>(), TFTP_SET_CONTENTS},
};

}  // namespace

// The span points at the static rows without copying them, so it stays valid for as long as the
// image is loaded.
Span<const CommandSetRow> CommandSetTable() { return Span<const CommandSetRow>(Sets); }
