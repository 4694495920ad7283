// The script stack, its records, and the for-index variables the processor substitutes.
#include "base/char_class.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_line.h"
#include "shell/script_engine.h"

namespace {

// Keeps the stack of running scripts and works on the one at its head. PushPopScript adds a record
// or frees the top one, and the variable functions start from GetActiveScript, so a nested script
// does not see the variables of the script beneath it. ReplaceForLoopVariables writes the active
// script's variables into a command line, using the list that SetScriptVariable and
// RemoveScriptVariable maintain. A pushed record belongs to the stack: popping frees it together
// with its lines, variables and tag tables.
struct ScriptStackNode {
  LIST_ENTRY Link;
  ScriptRecord *Record;
};
using ScriptStack = ListView<ScriptStackNode, &ScriptStackNode::Link>;

// The first node is the running script.
LIST_ENTRY gScriptStackHead;

ScriptStack Stack() { return ScriptStack(&gScriptStackHead); }

ScriptVariable *FindVariable(ScriptRecord &Record, const CHAR16 *Name) {
  for (ScriptVariable &variable : VariablesOf(Record)) {
    if (StrCmp(variable.Name, Name) == 0) return &variable;
  }
  return nullptr;
}

VOID FreeVariable(ScriptVariable &Variable) {
  ScriptVariableList::Remove(Variable);
  FreePool(Variable.Name);
  FreePool(Variable.Value);
  FreePool(&Variable);
}

// Occurrences of Search in Text, counted as CopyReplacing walks it.
UINTN CountOccurrences(const CHAR16 *Text, const CHAR16 *Search) {
  UINTN count = 0;
  UINTN length = StrLen(Search);
  // The search resumes behind the whole match, so overlapping hits count once: "aa" in "aaa" gives
  // 1.
  for (const CHAR16 *found = StrStr(Text, Search); found != nullptr; found = StrStr(found + length, Search)) ++count;
  return count;
}

// Where the index-variable word of a for line ends ("for %a" of "for %a in x y"); 0 when
// Line is no for line.
UINTN ForIndexVariableEnd(const CHAR16 *Line) {
  UINTN at = 0;
  while (IsBlank(Line[at])) ++at;
  // The blank after "for" is required, so a word such as "format" does not pass as a loop.
  if (StrniCmp(Line + at, u"for", 3) != 0 || !IsBlank(Line[at + 3])) return 0;
  at += 3;
  while (IsBlank(Line[at])) ++at;
  while (Line[at] != u'\0' && !IsBlank(Line[at])) ++at;
  // For "for %a in x y" this is 6, the index just past "%a".
  return at;
}

}  // namespace

ScriptLine *CurrentLineOf(const ScriptRecord &Record) {
  // The list head is not embedded in a ScriptLine, so ContainerOf on it would give a bogus record;
  // a position at the head therefore counts as no current line.
  if (Record.CurrentLine == nullptr || Record.CurrentLine == &Record.Lines) return nullptr;
  return ContainerOf(Record.CurrentLine, &ScriptLine::Link);
}

UINT64 CurrentLineNumberOf(const ScriptRecord &Record) {
  const ScriptLine *line = CurrentLineOf(Record);
  return line != nullptr ? line->LineNumber : 0;
}

ScriptRecord *GetActiveScript() {
  ScriptStackNode *top = Stack().First();
  return top != nullptr ? top->Record : nullptr;
}

UINTN ScriptDepth() {
  UINTN depth = 0;
  for (ScriptStackNode &node : Stack()) {
    (void)node;
    ++depth;
  }
  return depth;
}

ScriptRecord *PushPopScript(ScriptRecord *Record) {
  if (Record != nullptr) {
    ScriptStackNode *node = AllocateZeroPoolOf<ScriptStackNode>();
    // Nothing has been linked yet, so after this failure the record still belongs to the caller.
    if (node == nullptr) return nullptr;
    node->Record = Record;
    Stack().InsertHead(*node);
    return Record;
  }
  if (ScriptStackNode *top = Stack().First()) {
    ScriptStack::Remove(*top);
    FreeScriptRecord(top->Record);
    FreePool(top);
  }
  return GetActiveScript();
}

VOID FreeScriptRecord(ScriptRecord *Record) {
  if (Record == nullptr) return;
  if (Record->Argv != nullptr) {
    // Walks the full slot array instead of an argument count, so Argv must have been allocated
    // with ScriptArgumentSlots entries.
    for (UINT64 index = 0; index < ScriptArgumentSlots; ++index) FreePool(Record->Argv[index]);
    FreePool(Record->Argv);
  }
  for (ScriptLine &line : LinesOf(*Record)) {
    // The loop unlinks and frees the entry it stands on, so the list iteration has to fetch the
    // next link before the body runs.
    ScriptLineList::Remove(line);
    FreePool(line.Text);
    FreePool(line.LoopState);
    FreePool(&line);
  }
  for (ScriptVariable &variable : VariablesOf(*Record)) FreeVariable(variable);
  while (ScriptTagTable *table = Record->TagTables) {
    Record->TagTables = table->Next;
    FreePool(table);
  }
  FreePool(Record->Name);
  FreePool(Record);
}

VOID FreeScriptStack() {
  while (GetActiveScript() != nullptr) PushPopScript(nullptr);
}

BOOLEAN ScriptIsRunning() { return GetActiveScript() != nullptr; }

BOOLEAN CurrentScriptLine(UINTN *LineNumber) {
  ScriptRecord *script = GetActiveScript();
  if (script == nullptr || CurrentLineOf(*script) == nullptr) return FALSE;
  if (LineNumber != nullptr) *LineNumber = CurrentLineNumberOf(*script);
  return TRUE;
}

EFI_STATUS ReplaceForLoopVariables(CHAR16 **Line) {
  ScriptRecord *script = GetActiveScript();
  if (script == nullptr || Line == nullptr || *Line == nullptr) return EFI_SUCCESS;
  // A for line names its own index variable: that word stays as written, also when a
  // loop left by goto still defines the variable.
  const UINTN kept = ForIndexVariableEnd(*Line);
  // Each pass works on the result of the one before, so a value that contains the name of a later
  // variable is itself replaced.
  for (ScriptVariable &variable : VariablesOf(*script)) {
    const CHAR16 *rest = *Line + kept;
    if (rest[0] == u'\0' || StrStr(rest, variable.Name) == nullptr) continue;
    // Room for every occurrence replaced, escaped ones included.
    UINTN occurrences = CountOccurrences(rest, variable.Name);
    // An upper bound, since the length of the replaced names is not subtracted: "echo %a %a" with
    // "file1" for "%a" reserves 10 + 2 * 5 + 1 = 21 characters where 17 would do.
    UINTN characters = kept + StrLen(rest) + occurrences * StrLen(variable.Value) + 1;
    PoolPtr<CHAR16> replaced(AllocateZeroPoolOf<CHAR16>(characters));
    if (!replaced) return EFI_OUT_OF_RESOURCES;
    CopyMem(replaced.Get(), *Line, kept * sizeof(CHAR16));
    EFI_STATUS status = CopyReplacing(rest, replaced.Get() + kept, (characters - kept) * sizeof(CHAR16),
                                      variable.Name, variable.Value, TRUE);
    if (EFI_ERROR(status)) return status;
    // The old text goes only once its replacement is complete, so on an error *Line is still a
    // valid buffer of the caller, perhaps with earlier variables already replaced. The caller must
    // pass a pool buffer, as it is freed here.
    FreePool(*Line);
    *Line = replaced.Release();
  }
  return EFI_SUCCESS;
}

EFI_STATUS SetScriptVariable(const CHAR16 *Name, const CHAR16 *Value) {
  ScriptRecord *script = GetActiveScript();
  if (script == nullptr) return EFI_NOT_READY;
  // Copied before the old value is freed, so running out of memory leaves the variable unchanged,
  // and Value may even point at its present text.
  PoolPtr<CHAR16> value(StrDuplicate(Value));
  if (!value) return EFI_OUT_OF_RESOURCES;
  if (ScriptVariable *existing = FindVariable(*script, Name)) {
    FreePool(existing->Value);
    existing->Value = value.Release();
    return EFI_SUCCESS;
  }
  PoolPtr<ScriptVariable> variable(AllocateZeroPoolOf<ScriptVariable>());
  PoolPtr<CHAR16> name(StrDuplicate(Name));
  if (!variable || !name) return EFI_OUT_OF_RESOURCES;
  variable->Name = name.Release();
  variable->Value = value.Release();
  VariablesOf(*script).InsertTail(*variable.Release());
  return EFI_SUCCESS;
}

BOOLEAN ScriptVariableExists(const CHAR16 *Name) {
  ScriptRecord *script = GetActiveScript();
  return script != nullptr && FindVariable(*script, Name) != nullptr;
}

BOOLEAN RemoveScriptVariable(const CHAR16 *Name) {
  ScriptRecord *script = GetActiveScript();
  ScriptVariable *variable = script != nullptr ? FindVariable(*script, Name) : nullptr;
  if (variable == nullptr) return FALSE;
  FreeVariable(*variable);
  return TRUE;
}
