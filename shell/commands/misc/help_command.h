// The help command's pieces: the sorted list of command names it walks, and printing
// one command's help.
#pragma once
#include "efi/shell_types.h"
#include "efi/system_table.h"

// help's strings in the set's package (the shared messages are in misc_command.h).
namespace HelpToken {
constexpr UINT16 ParametersConflict = 9;  // "%H%s%N: Parameters conflict\r\n"
constexpr UINT16 NoHelpFound = 24;        // "No help could be found for command '%B%s%N'.\r\n"
constexpr UINT16 IncorrectFormat = 25;    // "The help data for command '%B%s%N' was incorrect format.\r\n"
constexpr UINT16 SpecialHeading = 26;     // "Character    Description\r\n..."
constexpr UINT16 SpecialTable = 27;       // the special characters, one a line
constexpr UINT16 Usage = 28;              // "%N\r\nHelp usage:help [%Hcmd%N|..."
constexpr UINT16 HelpPage = 32;           // help's own page
}  // namespace HelpToken

// A pool buffer of NUL-terminated names one after the other, SizeInBytes long, in
// ascending caseless order (equal names in insertion order).
struct HelpNameList {
  CHAR16 *Names;
  UINTN SizeInBytes;
};

// Inserts Name at its place; an absent or empty name adds nothing. EFI_OUT_OF_RESOURCES
// leaves the list as it was.
EFI_STATUS InsertSortedName(HelpNameList *List, const CHAR16 *Name);

// Every registered command, then every dynamic command, in one sorted list (the caller
// frees List->Names).
EFI_STATUS CollectCommandNames(HelpNameList *List);

// Prints the help of Command: the sections asked for, or as one line of the command list.
// GetHelpText's failure, or EFI_NOT_FOUND for an empty text.
EFI_STATUS PrintCommandHelp(const CHAR16 *Command, const CHAR16 *Sections, BOOLEAN AsListLine);
