// The shell's eight command sets, in registration order.
#pragma once
#include "base/span.h"
#include "shell/command_set.h"

struct BuiltinAliasRow {
  const CHAR16 *Alias;
  const CHAR16 *Command;
};

struct CommandSetRow {
  const CHAR16 *Name;
  EFI_GUID PackageListGuid;
  SHELL_HELP_FILE_NAME HelpFileName;
  UINT32 MinSupportLevel;
  const CHAR16 *Profile;          // empty for none
  const CHAR16 *FallbackProfile;  // a self-registering set's second choice, or null
  Span<const BuiltinAliasRow> Aliases;
  // Null while the set's library is not part of the shell.
  const CommandSetContents *Contents;
};

Span<const CommandSetRow> CommandSetTable();
