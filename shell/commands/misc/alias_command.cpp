// alias: lists, shows, defines and deletes aliases.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "misc_command.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

namespace {

const ArgSpec AliasFlags[] = {{u"-v", ArgSwitch}, {u"-d", ArgValue}, {nullptr, ArgTableEnd}};

// A pool copy of the command text; a text in double quotes loses them (a lone '"' is
// too short to be quoted and stays as it is).
CHAR16 *CopyCommandText(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  CHAR16 *copy = StrDuplicate(Text);
  if (copy == nullptr) return nullptr;
  UINTN length = StrLen(copy);
  if (length >= 2 && copy[0] == u'"' && copy[length - 1] == u'"') {
    copy[length - 1] = 0;
    CopyMem(copy, copy + 1, (length - 1) * sizeof(CHAR16));
  }
  return copy;
}

SHELL_STATUS SetAliasChecked(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Replace, BOOLEAN Volatile) {
  EFI_STATUS status = gClient.Shell->SetAlias(Command, Alias, Replace, Volatile);
  if (!EFI_ERROR(status)) return SHELL_SUCCESS;
  if (status == EFI_ACCESS_DENIED) {
    MiscKit::Print(MiscToken::AccessDenied, u"alias");
    return SHELL_ACCESS_DENIED;
  }
  if (status == EFI_NOT_FOUND) {
    MiscKit::Print(MiscToken::DoesNotExist, u"alias", Command);
    return SHELL_NOT_FOUND;
  }
  MiscKit::Print(MiscToken::StatusMessage, u"alias", status);
  return SHELL_DEVICE_ERROR;
}

// Defines Alias as Command. An alias may not stand for another alias; an existing alias
// of that name is redefined (the Shell protocol keeps it unless asked to replace it).
SHELL_STATUS DefineAlias(const CHAR16 *Command, const CHAR16 *Alias, BOOLEAN Volatile) {
  if (Command != nullptr && gClient.Shell->GetAlias(Command, nullptr) != nullptr) {
    MiscKit::Print(MiscToken::AccessDenied, u"alias");
    return SHELL_ACCESS_DENIED;
  }
  return SetAliasChecked(Command, Alias, TRUE, Volatile);
}

SHELL_STATUS ShowOneAlias(const CHAR16 *Name) {
  BOOLEAN isVolatile = FALSE;
  const CHAR16 *command = gClient.Shell->GetAlias(Name, &isVolatile);
  if (command == nullptr) {
    MiscKit::Print(MiscToken::InvalidArgument, u"alias", Name);
    return SHELL_INVALID_PARAMETER;
  }
  // The built-in aliases never show as volatile, though the start-up writes them so.
  UINTN mark = isVolatile && !MatchesBuiltinAlias(Name) ? u'*' : u' ';
  MiscKit::Print(MiscToken::AliasLine, mark, Name, command);
  return SHELL_SUCCESS;
}

// GetAlias without a name lists the alias names, each followed by ';'.
SHELL_STATUS ShowAllAliases() {
  PoolPtr<CHAR16> names(StrDuplicate(gClient.Shell->GetAlias(nullptr, nullptr)));
  if (!names) return SHELL_SUCCESS;
  SHELL_STATUS result = SHELL_SUCCESS;
  CHAR16 *name = names.Get();
  while (*name != 0) {
    CHAR16 *end = StrChr(name, u';');
    if (end != nullptr) *end = 0;
    if (*name != 0) {
      SHELL_STATUS shown = ShowOneAlias(name);
      if (shown != SHELL_SUCCESS && result == SHELL_SUCCESS) result = shown;
    }
    if (end == nullptr) break;
    name = end + 1;
  }
  return result;
}

}  // namespace

SHELL_STATUS EFIAPI AliasCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"alias", AliasFlags}, args, &status)) return status;
  PoolPtr<CHAR16> command(CopyCommandText(args.At(2)));
  const CHAR16 *name = args.At(1);

  if (args.Has(u"-d")) {
    if (args.Has(u"-v") || args.Count() > 0) {
      MiscKit::Print(MiscToken::TooManyArguments, u"alias");
      return SHELL_INVALID_PARAMETER;
    }
    const CHAR16 *deleted = args.Value(u"-d");
    if (deleted == nullptr) {
      MiscKit::Print(MiscToken::TooFewArguments, u"alias");
      return SHELL_INVALID_PARAMETER;
    }
    return SetAliasChecked(deleted, nullptr, TRUE, FALSE);
  }
  if (args.Has(u"-v")) {
    if (args.Count() < 2) {
      MiscKit::Print(MiscToken::TooFewArguments, u"alias");
      return SHELL_INVALID_PARAMETER;
    }
    if (args.Count() > 2) {
      MiscKit::Print(MiscToken::TooManyArguments, u"alias");
      return SHELL_INVALID_PARAMETER;
    }
    return DefineAlias(command.Get(), name, TRUE);
  }
  switch (args.Count()) {
    case 0: return ShowAllAliases();
    case 1: return ShowOneAlias(name);
    case 2: return DefineAlias(command.Get(), name, FALSE);
    default:
      MiscKit::Print(MiscToken::TooManyArguments, u"alias");
      return SHELL_INVALID_PARAMETER;
  }
}
