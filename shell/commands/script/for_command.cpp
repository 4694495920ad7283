// for and endfor: loops over a list of items or a range of numbers.
//
//   for %a in x "y z" *.nsh        (each item, each matching file)
//   for %a run (1 10 2)            (start, end, optional step)
//   endfor
//
// On its first visit a for line gets a ForLoopRecord; each later visit (endfor jumps back
// to the for line) takes the next value. When the values are used up the record goes
// and the script goes on after the matching endfor.
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "for_loop.h"
#include "script_commands.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "support/print.h"
#include "tag_matching.h"

namespace {

constexpr TagSearch FindEndfor{TRUE, TRUE, FALSE};
constexpr TagSearch PastEndfor{TRUE, FALSE, FALSE};
constexpr TagSearch BackToFor{FALSE, FALSE, FALSE};

bool HasWildcard(const CHAR16 *Word) {
  for (const CHAR16 *walker = Word; *walker != u'\0'; ++walker) {
    if (*walker == u'*' || *walker == u'?' || *walker == u'[' || *walker == u']') return true;
  }
  return false;
}

bool IsQuoted(const CHAR16 *Word) {
  UINTN length = StrLen(Word);
  return length >= 2 && Word[0] == u'"' && Word[length - 1] == u'"';
}

// Appends " \"Text\"" to the item list.
bool AppendQuotedItem(CHAR16 **Items, UINTN *Capacity, const CHAR16 *Text) {
  return AppendGrowString(Items, Capacity, u" \"", 0) != nullptr && AppendGrowString(Items, Capacity, Text, 0) != nullptr &&
         AppendGrowString(Items, Capacity, u"\"", 0) != nullptr;
}

// Adds one word of an in loop: the files a wildcard matches (or the word itself when it
// matches none), a quoted word as it is, any other word quoted.
bool AppendLoopWord(CHAR16 **Items, UINTN *Capacity, const CHAR16 *Word) {
  if (HasWildcard(Word)) {
    EFI_SHELL_FILE_INFO *files = nullptr;
    if (!EFI_ERROR(OpenMatchedFiles(Word, EFI_FILE_MODE_READ, &files)) && files != nullptr) {
      bool ok = true;
      for (EFI_LIST_ENTRY *link = files->Link.ForwardLink; ok && link != &files->Link; link = link->ForwardLink) {
        ok = AppendQuotedItem(Items, Capacity, ContainerOf(link, &EFI_SHELL_FILE_INFO::Link)->FullName);
      }
      CloseMatchedFiles(&files);
      return ok;
    }
    return AppendQuotedItem(Items, Capacity, Word);
  }
  if (IsQuoted(Word)) {
    return AppendGrowString(Items, Capacity, u" ", 0) != nullptr && AppendGrowString(Items, Capacity, Word, 0) != nullptr;
  }
  return AppendQuotedItem(Items, Capacity, Word);
}

bool IsIndexVariable(const CHAR16 *Word) {
  CHAR16 letter = Word[1];
  return Word[0] == u'%' && ((letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z')) &&
         Word[2] == u'\0';
}

// The record of an in loop over the words from the fourth on.
SHELL_STATUS SetUpInLoop(const CHAR16 *Variable, ForLoopRecord **Record) {
  CHAR16 *items = nullptr;
  UINTN capacity = 0;
  for (UINTN index = 3; index < CommandWordCount(); ++index) {
    if (!AppendLoopWord(&items, &capacity, CommandWord(index))) {
      FreePool(items);
      return SHELL_OUT_OF_RESOURCES;
    }
  }
  PoolPtr<CHAR16> owned(items);
  *Record = NewForLoopRecord(items != nullptr ? items : u"", Variable);
  return *Record != nullptr ? SHELL_SUCCESS : SHELL_OUT_OF_RESOURCES;
}

// The record of a run loop over the range the words from the fourth on spell.
SHELL_STATUS SetUpRunLoop(const CHAR16 *Variable, UINT64 LineNumber, ForLoopRecord **Record) {
  CHAR16 *range = nullptr;
  UINTN capacity = 0;
  UINTN count = CommandWordCount();
  for (UINTN index = 3; index < count; ++index) {
    const CHAR16 *word = CommandWord(index);
    if (index + 1 < count && StrChr(word, u')') != nullptr) {
      FreePool(range);
      return SHELL_INVALID_PARAMETER;
    }
    if ((index > 3 && AppendGrowString(&range, &capacity, u" ", 0) == nullptr) ||
        AppendGrowString(&range, &capacity, word, 0) == nullptr) {
      FreePool(range);
      return SHELL_OUT_OF_RESOURCES;
    }
  }
  PoolPtr<CHAR16> owned(range);
  INT64 start = 0;
  INT64 end = 0;
  INT64 step = 0;
  if (!ParseLoopRange(range, &start, &end, &step)) {
    ScriptKit::Print(ScriptToken::ArgumentIncorrect, range, static_cast<UINT32>(LineNumber));
    return SHELL_INVALID_PARAMETER;
  }
  *Record = NewForLoopRecord(nullptr, Variable);
  if (*Record == nullptr) return SHELL_OUT_OF_RESOURCES;
  (*Record)->Start = (*Record)->Current = start;
  (*Record)->End = end;
  (*Record)->Step = step;
  return SHELL_SUCCESS;
}

// The first visit of a for line: the loop's record, hung on the line.
SHELL_STATUS StartLoop(ScriptRecord &Script, ScriptLine &Line) {
  if (!MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, Script, FindEndfor)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"EndFor", u"For", static_cast<UINT32>(Line.LineNumber));
    return SHELL_DEVICE_ERROR;
  }
  const CHAR16 *variable = CommandWord(1);
  if (!IsIndexVariable(variable)) {
    ScriptKit::Print(ScriptToken::IndexVarIncorrect, variable);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *form = CommandWord(2);
  ForLoopRecord *record = nullptr;
  SHELL_STATUS status;
  if (CompareCommandNames(form, u"in") == 0) {
    status = SetUpInLoop(variable, &record);
  } else if (CompareCommandNames(form, u"run") == 0) {
    status = SetUpRunLoop(variable, Line.LineNumber, &record);
  } else {
    ScriptKit::Print(ScriptToken::ArgumentIncorrect, form, static_cast<UINT32>(Line.LineNumber));
    return SHELL_INVALID_PARAMETER;
  }
  if (status != SHELL_SUCCESS) return status;
  record->RemoveWhenDone = !ScriptVariableExists(variable);
  Line.LoopState = record;
  return SHELL_SUCCESS;
}

// The loop is used up: its record goes and the script goes on after the endfor.
SHELL_STATUS EndLoop(ScriptRecord &Script, ScriptLine &Line) {
  PoolPtr<ForLoopRecord> record(Line.LoopState);
  Line.LoopState = nullptr;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MoveToMatchingTag(NextScriptLine, u"endfor", u"for", nullptr, Script, PastEndfor)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"EndFor", u"For", static_cast<UINT32>(Line.LineNumber));
    status = SHELL_DEVICE_ERROR;
  }
  if (record->RemoveWhenDone) RemoveScriptVariable(record->VariableName);
  return status;
}

// One pass of a run loop: the next value, or the end when it is past the range.
SHELL_STATUS NextRunPass(ScriptRecord &Script, ScriptLine &Line, bool FirstPass) {
  ForLoopRecord &record = *Line.LoopState;
  if (!FirstPass) record.Current += record.Step;
  CHAR16 value[50];
  FormatTextBuffer(value, sizeof(value), u"%Ld", record.Current);
  if (EFI_ERROR(SetScriptVariable(record.VariableName, value))) return SHELL_OUT_OF_RESOURCES;
  if ((record.Step > 0 && record.Current > record.End) || (record.Step < 0 && record.Current < record.End)) {
    return EndLoop(Script, Line);
  }
  return SHELL_SUCCESS;
}

// One pass of an in loop: the next item, or the end when there is none.
SHELL_STATUS NextInPass(ScriptRecord &Script, ScriptLine &Line) {
  CHAR16 *item = nullptr;
  EFI_STATUS status = TakeNextLoopItem(*Line.LoopState, &item);
  if (status == EFI_NOT_FOUND) return EndLoop(Script, Line);
  if (EFI_ERROR(status)) return SHELL_OUT_OF_RESOURCES;
  PoolPtr<CHAR16> owned(item);
  return EFI_ERROR(SetScriptVariable(Line.LoopState->VariableName, item)) ? SHELL_OUT_OF_RESOURCES : SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ForCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS bound = SHELL_SUCCESS;
  if (!BindCommand(&bound)) return bound;
  ScriptRecord *script = RunningScriptOrComplain(u"for");
  if (script == nullptr) return SHELL_UNSUPPORTED;
  if (CommandWordCount() < 4) {
    ScriptKit::Print(ScriptToken::TooFewArguments, u"for");
    return SHELL_INVALID_PARAMETER;
  }
  ScriptLine *line = CurrentLineOf(*script);
  if (line == nullptr) return SHELL_UNSUPPORTED;

  bool first_pass = line->LoopState == nullptr;
  if (first_pass) {
    SHELL_STATUS status = StartLoop(*script, *line);
    if (status != SHELL_SUCCESS) return status;
  }
  ForLoopRecord &record = *line->LoopState;
  if (line->Reset) {
    // Entered from the line above: the loop starts over.
    line->Reset = FALSE;
    first_pass = true;
    if (record.NextItem != nullptr) record.NextItem = record.Set;
    record.Current = record.Start;
  }
  return record.Step != 0 ? NextRunPass(*script, *line, first_pass) : NextInPass(*script, *line);
}

SHELL_STATUS EFIAPI EndforCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS bound = SHELL_SUCCESS;
  if (!BindCommand(&bound)) return bound;
  ScriptRecord *script = RunningScriptOrComplain(u"endfor");
  if (script == nullptr) return SHELL_UNSUPPORTED;
  if (CommandWordCount() > 1) {
    ScriptKit::Print(ScriptToken::TooManyArguments, u"endfor");
    return SHELL_INVALID_PARAMETER;
  }
  if (!MoveToMatchingTag(PreviousScriptLine, u"for", u"endfor", nullptr, *script, BackToFor)) {
    ScriptKit::Print(ScriptToken::NoMatchingTag, u"For", u"EndFor",
                      static_cast<UINT32>(CurrentLineNumberOf(*script)));
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}
