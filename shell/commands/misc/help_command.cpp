// help: the list of every command with its one-line description, the help pages of the
// commands a pattern names (whole or chosen sections), or the table of the command
// line's special characters.
#include "base/globals.h"
#include "base/guards.h"
#include "base/string.h"
#include "efi/protocol/shell_dynamic_command.h"
#include "help_command.h"
#include "misc_command.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

namespace {

// Turns the flags into a section list and the first argument into a pattern, then walks a sorted
// list of command names and prints the help of each match. A match is tried as a command first
// and, if that fails, through the dynamic commands the pattern names. If no name yields help, the
// pattern itself is looked up as a last attempt. The name list is one buffer that the handler owns
// for the whole walk, and a break request ends the walk early.
const ArgSpec HelpFlags[] = {
    {u"-usage", ArgSwitch},
    {u"-section", ArgValueList},
    {u"-verbose", ArgSwitch},
    {u"-v", ArgSwitch},
    {nullptr, ArgTableEnd},
};

constexpr const CHAR16 *ListSections = u"NAME";
constexpr const CHAR16 *UsageSections = u"NAME,SYNOPSIS";
constexpr const CHAR16 *DefaultSections = u"NAME,SYNOPSIS,OPTIONS,DESCRIPTION,EXAMPLES";

bool IsTrailingSpace(CHAR16 Character) { return Character == u'\r' || Character == u'\n' || Character == u' '; }

// Whether Name is matched by Pattern, or by the command that the alias Pattern stands for.
bool NameMatches(const CHAR16 *Name, const CHAR16 *Pattern, const CHAR16 *AliasCommand) {
  EFI_UNICODE_COLLATION_PROTOCOL *collation = gCommandSupport.Collation;
  // Without a collation protocol no name matches, which leaves the handler only its last attempt
  // with the pattern itself.
  if (collation == nullptr) return false;
  if (collation->MetaiMatch(collation, Name, Pattern)) return true;
  return AliasCommand != nullptr && collation->MetaiMatch(collation, Name, AliasCommand);
}

// Prints the message for a help that could not be shown.
VOID ReportMissingHelp(EFI_STATUS Status, const CHAR16 *Name) {
  MiscKit::Print(Status == EFI_DEVICE_ERROR ? HelpToken::IncorrectFormat : HelpToken::NoHelpFound, Name);
}

// After a command's help failed: the dynamic commands the pattern names. *Reported
// names the last dynamic command whose failure was reported (null: none).
bool PrintDynamicCommandsHelp(const CHAR16 *Pattern, const CHAR16 *AliasCommand, const CHAR16 *Sections,
                              BOOLEAN ListMode, const CHAR16 **Reported) {
  PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  // LocateHandleBuffer also fails when no dynamic command is installed; false then tells the
  // caller that nothing was printed.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiShellDynamicCommandProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return false;
  bool printed = false;
  for (UINTN i = 0; i < count; ++i) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiShellDynamicCommandProtocolGuid, &interface))) continue;
    const CHAR16 *name = static_cast<EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *>(interface)->CommandName;
    if (name == nullptr || !NameMatches(name, Pattern, AliasCommand)) continue;
    // The command's own name is passed on, since Pattern may hold wildcards or be an alias.
    EFI_STATUS status = PrintCommandHelp(name, Sections, ListMode);
    if (EFI_ERROR(status)) {
      ReportMissingHelp(status, name);
      *Reported = name;
    } else {
      printed = true;
    }
  }
  return printed;
}

VOID PrintSpecialCharacters() {
  MiscKit::Print(HelpToken::SpecialHeading);
  MiscKit::Print(HelpToken::SpecialTable);
}

}  // namespace

EFI_STATUS PrintCommandHelp(const CHAR16 *Command, const CHAR16 *Sections, BOOLEAN AsListLine) {
  if (gClient.Shell == nullptr) return EFI_NOT_FOUND;
  CHAR16 *raw = nullptr;
  EFI_STATUS status = gClient.Shell->GetHelpText(Command, Sections, &raw);
  // Ownership is taken before the status is looked at, so the text is freed on every return below.
  PoolPtr<CHAR16> text(raw);
  if (EFI_ERROR(status)) return status;
  if (!text || text[0] == u'\0') return EFI_NOT_FOUND;
  // The trailing line ends and blanks are cut because both formats add their own line end; in the
  // command list they would otherwise leave gaps between entries.
  UINTN length = StrLen(text.Get());
  while (length > 0 && IsTrailingSpace(text[length - 1])) text[--length] = u'\0';
  // The name is padded to 14 columns so that the dashes line up: "cls" is followed by 11 blanks.
  if (AsListLine) return PrintFormatAt(AtCursor, AtCursor, u"%H%-14s%N- %s\r\n", Command, text.Get());
  return PrintFormatAt(AtCursor, AtCursor, u"%N%s\r\n", text.Get());
}

SHELL_STATUS EFIAPI HelpCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!MiscKit::Start({u"help", HelpFlags}, args, &result)) return result;

  BOOLEAN verbose = args.Has(u"-verbose") || args.Has(u"-v");
  if (args.Has(u"-usage") && args.Has(u"-section") && verbose) {
    MiscKit::Print(HelpToken::ParametersConflict, u"help");
    return SHELL_INVALID_PARAMETER;
  }
  if (args.At(2) != nullptr) {
    MiscKit::Print(MiscToken::TooManyArguments, u"help");
    return SHELL_INVALID_PARAMETER;
  }

  const CHAR16 *sections = DefaultSections;
  if (args.Has(u"-section")) {
    sections = args.Value(u"-section");
  } else if (args.Has(u"-usage")) {
    sections = UsageSections;
  } else if (verbose) {
    // Null asks GetHelpText for all sections.
    sections = nullptr;
  }
  const CHAR16 *pattern = args.At(1);
  BOOLEAN list_mode = FALSE;
  if (pattern == nullptr) {
    if (args.Has(u"-?")) {
      pattern = u"help";
    } else {
      // Only a missing pattern selects the one-line list. An explicit "help *" matches the same
      // names but prints the sections chosen above for each.
      pattern = u"*";
      sections = ListSections;
      list_mode = TRUE;
    }
  }

  // The word is compared caselessly and before any name is collected, so it takes precedence over
  // a command of that name.
  if (StriCmp(pattern, u"special") == 0) {
    PrintSpecialCharacters();
    return SHELL_SUCCESS;
  }

  HelpNameList names{nullptr, 0};
  EFI_STATUS status = CollectCommandNames(&names);
  // The buffer is owned before the status check because a failed collection can leave the names
  // gathered so far in it.
  PoolPtr<CHAR16> names_owner(names.Names);
  if (EFI_ERROR(status)) return CommandStatusOf(status);

  BOOLEAN volatile_alias = FALSE;
  const CHAR16 *alias_command = gClient.Shell != nullptr ? gClient.Shell->GetAlias(pattern, &volatile_alias) : nullptr;
  // A command whose help fails is reported once, though it is tried up to three times
  // (as a name, as a dynamic command, as the pattern itself).
  bool found = false;
  bool pattern_reported = false;
  // An empty list has size 0, so its null buffer is never read.
  for (UINTN offset = 0; offset < names.SizeInBytes && !ClientBreakRequested();) {
    const CHAR16 *name = names.Names + offset / sizeof(CHAR16);
    // Offsets count bytes including the NUL: "cls" takes 8, so the next name starts at character 8
    // / 2 = 4. Advancing before the match test lets each continue below move on to the next name.
    offset += StrSize(name);
    if (!NameMatches(name, pattern, alias_command)) continue;
    status = PrintCommandHelp(name, sections, list_mode);
    if (!EFI_ERROR(status)) {
      found = true;
      continue;
    }
    const CHAR16 *reported = nullptr;
    if (PrintDynamicCommandsHelp(pattern, alias_command, sections, list_mode, &reported)) {
      found = true;
      continue;
    }
    // The dynamic attempt has already printed a message if it failed on this same name; a second
    // one is printed only when it reported nothing or last reported another command.
    if (reported == nullptr || CompareCommandNames(reported, name) != 0) ReportMissingHelp(status, name);
    // Remembered so that the last attempt below does not repeat the message for a pattern that is
    // a plain command name.
    if (CompareCommandNames(name, pattern) == 0) pattern_reported = true;
  }

  if (!found) {
    // Reached when no listed name gave help. Success here still leaves the result at
    // SHELL_SUCCESS; only a failure turns it into SHELL_NOT_FOUND.
    status = PrintCommandHelp(pattern, sections, FALSE);
    if (EFI_ERROR(status)) {
      if (!pattern_reported) ReportMissingHelp(status, pattern);
      result = SHELL_NOT_FOUND;
    }
  }
  if (StrCmp(pattern, u"*") == 0) MiscKit::Print(HelpToken::Usage);
  return result;
}
