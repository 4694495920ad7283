// The command support: the list of registered commands, the built-in aliases, dynamic
// commands of other images, the exit request, the echo flag of scripts and the collation
// protocol the command names are compared with.
//
// The lists are filled once by the constructor list at start-up and only read later;
// the final clean-up frees them (FreeCommandSupport).
#pragma once
#include "base/list.h"
#include "efi/hii_package.h"
#include "efi/protocol/shell_dynamic_command.h"
#include "efi/protocol/unicode_collation.h"
#include "efi/system_table.h"

// A built-in command's handler. The processor passes a null image handle.
typedef SHELL_STATUS(EFIAPI *SHELL_COMMAND_MAIN)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// The command set's help-file name ("ShellCommands" and the like); a static text.
typedef const CHAR16 *(EFIAPI *SHELL_HELP_FILE_NAME)();

// The support level of this shell: commands that need more are not registered.
constexpr UINT32 ShellSupportLevel = 3;

struct CommandEntry {
  LIST_ENTRY Link;
  CHAR16 *Name;  // pool copy, as registered
  SHELL_HELP_FILE_NAME HelpFileName;
  SHELL_COMMAND_MAIN Handler;
  BOOLEAN ChangesLastError;  // the processor stores the handler's status in "lasterror"
  EFI_HII_HANDLE HiiHandle;  // the set's string package
  UINT16 HelpToken;          // the command's help page in that package
};
using CommandList = ListView<CommandEntry, &CommandEntry::Link>;

struct AliasEntry {
  LIST_ENTRY Link;
  CHAR16 *Command;  // pool copies
  CHAR16 *Alias;
};
using AliasList = ListView<AliasEntry, &AliasEntry::Link>;

struct CommandSupport {
  // Sorted by caseless collation of the name.
  LIST_ENTRY RegisteredCommands;
  // Sorted by caseless collation of the alias.
  LIST_ENTRY BuiltinAliases;
  // ";" followed by each distinct profile name and ";"; null until a command with a
  // profile registers. ProfilesTextSize is its buffer size in bytes.
  CHAR16 *ProfilesText;
  UINTN ProfilesTextSize;
  // The echo flag of scripts (TRUE after the constructor list).
  BOOLEAN EchoEnabled;
  // The exit request: changed only through ToggleExitRequest.
  BOOLEAN ExitPending;
  BOOLEAN ExitOnlyScript;
  UINT64 ExitStatusCode;
  // Unicode Collation 2, bound once (BindCollation).
  EFI_UNICODE_COLLATION_PROTOCOL *Collation;
};
extern CommandSupport gCommandSupport;

inline CommandList RegisteredCommands() { return CommandList(&gCommandSupport.RegisteredCommands); }
inline AliasList BuiltinAliases() { return AliasList(&gCommandSupport.BuiltinAliases); }

// Empties the lists and sets the flags as the constructor list starts them (echo on, no
// exit pending, no profiles). The collation binding is kept.
VOID ResetCommandSupport();
// Frees every command entry and alias entry with their texts, and the profiles text.
VOID FreeCommandSupport();

// Caseless comparison through the bound collation: negative, zero or positive. Without a
// collation the names compare by StriCmp (A-Z folded), so nothing calls through null.
INTN CompareCommandNames(const CHAR16 *First, const CHAR16 *Second);
// TRUE when the names are the same but for case (CompareCommandNames gives 0).
BOOLEAN CommandNamesMatch(const CHAR16 *First, const CHAR16 *Second);

// Registers a command. EFI_UNSUPPORTED when MinSupportLevel is above ShellSupportLevel,
// EFI_ALREADY_STARTED when the name is known already (caselessly, or as a dynamic
// command), EFI_OUT_OF_RESOURCES (nothing is left behind). A non-empty ProfileName is
// added to ProfilesText unless it occurs in it already.
EFI_STATUS AddCommandEntry(const CHAR16 *Name, SHELL_COMMAND_MAIN Handler, SHELL_HELP_FILE_NAME HelpFileName,
                           UINT32 MinSupportLevel, const CHAR16 *ProfileName, BOOLEAN ChangesLastError,
                           EFI_HII_HANDLE HiiHandle, UINT16 HelpToken);

// The registered entry whose name equals Name caselessly, or null.
CommandEntry *FindCommandEntry(const CHAR16 *Name);

// TRUE when a registered command or a dynamic command has that name.
BOOLEAN IsCommandKnown(const CHAR16 *Name);

// The first dynamic-command protocol instance whose CommandName equals Name caselessly.
EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *DynamicCommandByName(const CHAR16 *Name);

// EFI_OUT_OF_RESOURCES when the entry or a copy cannot be allocated (nothing is left
// behind), else EFI_SUCCESS.
EFI_STATUS AddBuiltinAlias(const CHAR16 *Command, const CHAR16 *Alias);
// TRUE when Name equals (caselessly) the command or the alias of a built-in alias.
BOOLEAN MatchesBuiltinAlias(const CHAR16 *Name);

// EFI_SUCCESS when the collation is bound, else BindCollation: Unicode Collation 2, or
// EFI_DEVICE_ERROR when there is none. Every command handler calls it first.
EFI_STATUS InitCommandSupport();
EFI_STATUS BindCollation();

// Flips ExitPending. Becoming TRUE: ExitOnlyScript = ScriptOnly; becoming FALSE:
// ExitOnlyScript = FALSE. ExitStatusCode = Code in both cases.
VOID ToggleExitRequest(BOOLEAN ScriptOnly, UINT64 Code);
