// if, else and endif: a block of a script that runs only when a condition holds.
//
//   if [/i] [/s] [not] statement [and|or [not] statement]... then
//   ...
//   else
//   ...
//   endif
//
// Statements join left to right. A false condition moves the script past the matching
// else (or endif); else, reached at the end of a block that ran, jumps to the endif.
#include "if_condition.h"
#include "script_commands.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "tag_matching.h"

namespace {

constexpr TagSearch FindOnly{FALSE, TRUE, FALSE};
constexpr TagSearch MoveThere{FALSE, FALSE, FALSE};

enum class Joiner { None, Or, And, Then };

bool IsWord(const CHAR16 *Word, const CHAR16 *Keyword) { return CompareCommandNames(Word, Keyword) == 0; }

Joiner JoinerOf(const CHAR16 *Word) {
  if (IsWord(Word, u"or")) return Joiner::Or;
  if (IsWord(Word, u"and")) return Joiner::And;
  if (IsWord(Word, u"then")) return Joiner::Then;
  return Joiner::None;
}

// Whether a joiner of kind Kind stands among the words from From up to "then".
bool JoinerFollows(UINTN From, Joiner Kind) {
  for (UINTN index = From; index < CommandWordCount(); ++index) {
    Joiner joiner = JoinerOf(CommandWord(index));
    if (joiner == Joiner::Then) return false;
    if (joiner == Kind) return true;
  }
  return false;
}

UINT32 LineNumber(const ScriptRecord &Script) { return static_cast<UINT32>(CurrentLineNumberOf(Script)); }

// The condition from word Start on. A false one moves the script past the block.
SHELL_STATUS RunCondition(ScriptRecord &Script, UINTN Start, ConditionFlags Flags) {
  UINTN count = CommandWordCount();
  BOOLEAN value = FALSE;
  Joiner previous = Joiner::None;
  UINTN position = Start;
  while (position < count) {
    const CHAR16 *word = CommandWord(position);
    if (IsWord(word, u"then")) {
      if (position + 1 != count) {
        ScriptKit::Print(ScriptToken::ThenFollowed, u"if");
        return SHELL_INVALID_PARAMETER;
      }
      if (!value && !SkipToElseOrEndif(Script)) {
        ScriptKit::Print(ScriptToken::SyntaxAfterWord, u"if", word);
        return SHELL_INVALID_PARAMETER;
      }
      return SHELL_SUCCESS;
    }

    UINTN end = position + 1;
    while (end < count && JoinerOf(CommandWord(end)) == Joiner::None) ++end;
    if (end == count) {
      ScriptKit::Print(ScriptToken::NoMatchingTag, u"Then", u"If", LineNumber(Script));
      return SHELL_INVALID_PARAMETER;
    }
    Joiner next = JoinerOf(CommandWord(end));
    BOOLEAN result = FALSE;
    EFI_STATUS status = EvaluateStatement(gClient.ShellParameters->Argv + position, end - position, Flags, &result);
    if (status == EFI_OUT_OF_RESOURCES) return SHELL_OUT_OF_RESOURCES;
    if (EFI_ERROR(status)) return SHELL_INVALID_PARAMETER;
    if (previous == Joiner::Or) {
      value = value || result;
    } else if (previous == Joiner::And) {
      value = value && result;
    } else {
      value = result;
    }

    // Left to right, a TRUE value stays TRUE through any number of "or" and a FALSE one
    // FALSE through any number of "and": the rest need not be read.
    if (next == Joiner::Or && value && !JoinerFollows(end + 1, Joiner::And)) return SHELL_SUCCESS;
    if (next == Joiner::And && !value && !JoinerFollows(end + 1, Joiner::Or)) {
      if (!SkipToElseOrEndif(Script)) {
        ScriptKit::Print(ScriptToken::SyntaxAfterWord, u"if", CommandWord(position));
        return SHELL_INVALID_PARAMETER;
      }
      return SHELL_SUCCESS;
    }
    previous = next;
    position = next == Joiner::Then ? end : end + 1;
  }
  // The condition ended with "and" or "or" and no "then".
  ScriptKit::Print(ScriptToken::NoMatchingTag, u"Then", u"If", LineNumber(Script));
  return SHELL_INVALID_PARAMETER;
}

}  // namespace

SHELL_STATUS EFIAPI IfCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS bound = SHELL_SUCCESS;
  if (!BindCommand(&bound)) return bound;
  ScriptRecord *script = RunningScriptOrComplain(u"if");
  if (script == nullptr) return SHELL_UNSUPPORTED;
  UINTN count = CommandWordCount();
  if (count < 3) {
    ScriptKit::Print(ScriptToken::TooFewArguments, u"if");
    return SHELL_INVALID_PARAMETER;
  }
  if (!MoveToMatchingTag(NextScriptLine, u"endif", u"if", nullptr, *script, FindOnly)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"EndIf", u"If", LineNumber(*script));
    return SHELL_DEVICE_ERROR;
  }
  // The flags stand only among the first words; each one moves the statement's start.
  ConditionFlags flags{FALSE, FALSE};
  UINTN flag_words = count >= 4 ? 3 : 2;
  for (UINTN index = 1; index <= flag_words; ++index) {
    if (IsWord(CommandWord(index), u"/i")) flags.CaseInsensitive = TRUE;
    if (IsWord(CommandWord(index), u"/s")) flags.ForceString = TRUE;
  }
  UINTN start = 1 + (flags.CaseInsensitive ? 1 : 0) + (flags.ForceString ? 1 : 0);
  return RunCondition(*script, start, flags);
}

SHELL_STATUS EFIAPI ElseCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS bound = SHELL_SUCCESS;
  if (!BindCommand(&bound)) return bound;
  if (CommandWordCount() > 1) {
    ScriptKit::Print(ScriptToken::TooManyArguments, u"if");
    return SHELL_INVALID_PARAMETER;
  }
  ScriptRecord *script = RunningScriptOrComplain(u"Else");
  if (script == nullptr) return SHELL_UNSUPPORTED;
  if (!MoveToMatchingTag(PreviousScriptLine, u"if", u"endif", nullptr, *script, FindOnly) ||
      !MoveToMatchingTag(PreviousScriptLine, u"if", u"else", nullptr, *script, FindOnly)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"If", u"Else", LineNumber(*script));
    return SHELL_DEVICE_ERROR;
  }
  if (!MoveToMatchingTag(NextScriptLine, u"endif", u"if", nullptr, *script, MoveThere)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"EndIf", u"Else", LineNumber(*script));
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS EFIAPI EndifCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS bound = SHELL_SUCCESS;
  if (!BindCommand(&bound)) return bound;
  if (CommandWordCount() > 1) {
    ScriptKit::Print(ScriptToken::TooManyArguments, u"if");
    return SHELL_INVALID_PARAMETER;
  }
  ScriptRecord *script = RunningScriptOrComplain(u"Endif");
  if (script == nullptr) return SHELL_UNSUPPORTED;
  if (!MoveToMatchingTag(PreviousScriptLine, u"if", u"endif", nullptr, *script, FindOnly)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"If", u"EndIf", LineNumber(*script));
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}
