// Expansion of a command line: the alias of the first word, environment and for-loop
// variables between percent signs, removal of undefined variables, "^%" and the help
// request.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/environment_store.h"
#include "shell/script_engine.h"
#include "shell/shell_protocol.h"

namespace {

bool IsEscaped(const CHAR16 *Line, const CHAR16 *Position) { return Position != Line && Position[-1] == u'^'; }

// The first Char at or after From that is not preceded by '^', or null.
const CHAR16 *FindUnescapedChar(const CHAR16 *Line, const CHAR16 *From, CHAR16 Char) {
  for (const CHAR16 *walker = From; *walker != u'\0'; ++walker) {
    if (*walker == Char && !IsEscaped(Line, walker)) return walker;
  }
  return nullptr;
}

// Occurrences of Search in Text that CopyReplacing would replace.
UINTN CountReplaceable(const CHAR16 *Text, const CHAR16 *Search, BOOLEAN SkipEscaped) {
  UINTN count = 0;
  UINTN length = StrLen(Search);
  for (const CHAR16 *walker = Text; *walker != u'\0';) {
    if (StrnCmp(walker, Search, length) == 0 && !(SkipEscaped && IsEscaped(Text, walker))) {
      ++count;
      walker += length;
    } else {
      ++walker;
    }
  }
  return count;
}

// Replaces *Line (a pool string) by a copy with Search replaced by Replace. A result
// longer than the string bound is refused: the string routines could not measure it.
EFI_STATUS ReplaceInLine(CHAR16 **Line, const CHAR16 *Search, const CHAR16 *Replace, BOOLEAN SkipEscaped) {
  if ((*Line)[0] == u'\0') return EFI_SUCCESS;
  UINTN count = CountReplaceable(*Line, Search, SkipEscaped);
  if (count == 0) return EFI_SUCCESS;
  UINTN search_length = StrLen(Search);
  UINTN replace_length = StrLen(Replace);
  UINTN length = StrLen(*Line);
  UINT64 grown = length - count * search_length;
  UINT64 added = 0;
  if (!MultU64x64Checked(count, replace_length, &added) || added > MaxStringLength ||
      grown + added > MaxStringLength)
    return EFI_OUT_OF_RESOURCES;
  UINTN size = (grown + added + 1) * sizeof(CHAR16);
  PoolPtr<CHAR16> result(static_cast<CHAR16 *>(AllocatePool(size)));
  if (!result) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = CopyReplacing(*Line, result.Get(), size, Search, Replace, SkipEscaped);
  if (EFI_ERROR(status)) return status;
  FreePool(*Line);
  *Line = result.Release();
  return EFI_SUCCESS;
}

// Replaces *Line by Prefix followed by Rest (Rest may point into *Line).
EFI_STATUS JoinIntoLine(CHAR16 **Line, const CHAR16 *Prefix, const CHAR16 *Rest) {
  UINTN prefix_length = StrLen(Prefix);
  UINTN rest_length = StrLen(Rest);
  if (prefix_length + rest_length > MaxStringLength) return EFI_OUT_OF_RESOURCES;
  UINTN count = prefix_length + rest_length + 1;
  CHAR16 *joined = AllocateZeroPoolOf<CHAR16>(count);
  if (joined == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyMem(joined, Prefix, prefix_length * sizeof(CHAR16));
  CopyMem(joined + prefix_length, Rest, rest_length * sizeof(CHAR16));
  FreePool(*Line);
  *Line = joined;
  return EFI_SUCCESS;
}

EFI_STATUS ExpandAlias(CHAR16 **Line) {
  CHAR16 *line = *Line;
  CHAR16 *blank = StrChr(line, u' ');
  UINTN word_length = blank != nullptr ? static_cast<UINTN>(blank - line) : StrLen(line);
  PoolPtr<CHAR16> word(AllocateZeroPoolOf<CHAR16>(word_length + 1));
  if (!word) return EFI_OUT_OF_RESOURCES;
  CopyMem(word.Get(), line, word_length * sizeof(CHAR16));
  if (IsCommandKnown(word.Get())) return EFI_SUCCESS;
  const CHAR16 *alias = ShellGetAlias(word.Get(), nullptr);
  if (alias == nullptr) return EFI_SUCCESS;
  EFI_STATUS status = JoinIntoLine(Line, alias, blank != nullptr ? blank : u"");
  if (!EFI_ERROR(status)) TrimBlanks(*Line);
  return status;
}

// One pass over Line replacing every unescaped "%name%" of a set variable by its value;
// a '%' that does not open one may still close the next. Writes into Dest unless it is
// null and returns the length of the result in *Length; FALSE when nothing is replaced.
// Only the pairs on the line are looked up, whatever the number of variables.
BOOLEAN SubstituteVariables(const CHAR16 *Line, CHAR16 *Dest, UINT64 *Length) {
  BOOLEAN replaced = FALSE;
  UINT64 length = 0;
  const CHAR16 *copied = Line;  // start of the text not yet written
  auto emit = [&](const CHAR16 *Text, UINTN Count) {
    if (Dest != nullptr) CopyMem(Dest + length, Text, Count * sizeof(CHAR16));
    length += Count;
  };
  for (const CHAR16 *open = FindUnescapedChar(Line, Line, u'%'); open != nullptr && length <= MaxStringLength;) {
    const CHAR16 *close = StrChr(open + 1, u'%');
    if (close == nullptr) break;
    const EnvEntry *entry = FindEnvCacheEntry(open + 1, static_cast<UINTN>(close - open - 1));
    if (entry == nullptr) {
      open = IsEscaped(Line, close) ? FindUnescapedChar(Line, close + 1, u'%') : close;
      continue;
    }
    emit(copied, static_cast<UINTN>(open - copied));
    emit(entry->Value, StrLen(entry->Value));
    copied = close + 1;
    replaced = TRUE;
    open = FindUnescapedChar(Line, copied, u'%');
  }
  emit(copied, StrLen(copied));
  *Length = length;
  return replaced;
}

EFI_STATUS ExpandEnvironmentVariables(CHAR16 **Line) {
  UINT64 length = 0;
  if (!SubstituteVariables(*Line, nullptr, &length)) return EFI_SUCCESS;
  // A result longer than the string bound is refused: the string routines could not measure it.
  if (length > MaxStringLength) return EFI_OUT_OF_RESOURCES;
  CHAR16 *expanded = AllocateZeroPoolOf<CHAR16>(static_cast<UINTN>(length) + 1);
  if (expanded == nullptr) return EFI_OUT_OF_RESOURCES;
  (void)SubstituteVariables(*Line, expanded, &length);
  FreePool(*Line);
  *Line = expanded;
  return EFI_SUCCESS;
}

bool IsVariableName(const CHAR16 *Start, const CHAR16 *End) {
  if (Start == End || (*Start >= u'0' && *Start <= u'9')) return false;
  for (const CHAR16 *walker = Start; walker < End; ++walker) {
    CHAR16 c = *walker;
    bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!ok) return false;
  }
  return true;
}

// Removes "%name%" of every variable that is still undefined, outside double quotes.
VOID RemoveUndefinedVariables(CHAR16 *Line) {
  const CHAR16 *scan = Line;
  for (;;) {
    const CHAR16 *quote = FindUnescapedChar(Line, scan, u'"');
    const CHAR16 *first = FindUnescapedChar(Line, scan, u'%');
    if (first == nullptr) return;
    const CHAR16 *second = FindUnescapedChar(Line, first + 1, u'%');
    if (second == nullptr) return;
    if (quote != nullptr && quote < first) {
      const CHAR16 *closing = FindUnescapedChar(Line, quote + 1, u'"');
      if (closing == nullptr) return;
      scan = first < closing ? first : closing + 1;
      continue;
    }
    if (quote != nullptr && quote > first && quote < second) {
      scan = quote;
      continue;
    }
    if (IsVariableName(first + 1, second)) {
      CHAR16 *cut = const_cast<CHAR16 *>(first);
      const CHAR16 *rest = second + 1;
      CopyMem(cut, rest, (StrLen(rest) + 1) * sizeof(CHAR16));
      continue;  // again from the same position
    }
    scan = second + 1;
  }
}

// "help " before the whole line when a parameter begins with "-?".
EFI_STATUS ExpandHelpRequest(CHAR16 **Line) {
  if (StrChr(*Line, u'?') == nullptr) return EFI_SUCCESS;
  UINTN size = StrSize(*Line);
  PoolPtr<CHAR16> parameter(static_cast<CHAR16 *>(AllocateZeroPool(size)));
  if (!parameter) return EFI_OUT_OF_RESOURCES;
  for (const CHAR16 *walker = *Line;
       walker != nullptr && !EFI_ERROR(NextParameter(&walker, parameter.Get(), size, TRUE));) {
    if (parameter[0] == u'-' && parameter[1] == u'?') {
      EFI_STATUS status = JoinIntoLine(Line, u"help ", *Line);
      if (!EFI_ERROR(status)) TrimBlanks(*Line);
      return status;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ExpandCommandLine(CHAR16 **Line) {
  if (Line == nullptr || *Line == nullptr) return EFI_INVALID_PARAMETER;
  TrimBlanks(*Line);
  EFI_STATUS status = ExpandAlias(Line);
  if (EFI_ERROR(status)) return status;
  status = ExpandEnvironmentVariables(Line);
  if (EFI_ERROR(status)) return status;
  status = ReplaceForLoopVariables(Line);
  if (EFI_ERROR(status)) return status;
  RemoveUndefinedVariables(*Line);
  status = ReplaceInLine(Line, u"^%", u"%", TRUE);
  if (EFI_ERROR(status)) return status;
  return ExpandHelpRequest(Line);
}
