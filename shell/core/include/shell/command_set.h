// What a command set contributes to the shell: its string package and its commands.
//
// The constructor list walks the shell's table of the eight command sets in a fixed
// order (file, script, misc, driver, debug, bcfg, network, tftp). The table itself (each
// set's package-list GUID, help-file name, support level, profile and built-in aliases)
// is the shell's; the contents come from the library that builds the set's commands:
//
//   - the library is named shell_<set>_commands (shell_misc_commands, ...), links
//     shell_core, and defines
//         extern const CommandSetContents gMiscCommandSet;   // gFileCommandSet, ...
//   - the Shell image links it and takes its contents once that library exists; a set
//     whose library does not exist yet publishes no package and registers no command
//     (its commands are then reported as unrecognised), but its built-in aliases stand.
//
// Each command is registered only by the set that builds its handler.
#pragma once
#include "base/span.h"
#include "shell/command_registration.h"

struct CommandSetCommand {
  const CHAR16 *Name;
  SHELL_COMMAND_MAIN Handler;
  UINT16 HelpToken;           // the command's help page in the set's package
  BOOLEAN ChangesLastError;   // whether the processor stores its status in "lasterror"
  UINT32 MinSupportLevel;     // 0: the set's level applies
};

struct CommandSetContents {
  // The set's string package, length-prefixed as PublishPackageList takes it.
  const VOID *StringPackage;
  // Where the set keeps the HII handle of its published package, for its own prints.
  EFI_HII_HANDLE *HiiHandle;
  // In registration order.
  Span<const CommandSetCommand> Commands;
  // A set that registers itself (bcfg): called with the profile instead of the steps
  // above (publish the package, then register); null for every other set.
  EFI_STATUS (*Register)(const CHAR16 *ProfileName);
};
