// The script engine: runs ".nsh" files line by line through the command-line processor.
//
// A script is read whole into a list of line records (empty lines and lines beginning
// with '#' are dropped, but counted in the line numbers), its record is pushed on the
// script stack, and each line runs after "%0".."%9" are replaced by the script's
// arguments. The script-control commands steer a running script by moving its record's
// CurrentLine: a moved line runs next, an unmoved one is followed by the next line.
//
// The stack, its records and their lines and variables belong to this module; the for
// command owns the loop state it hangs on a line (one pool block, freed with the line).
#pragma once
#include "base/list.h"
#include "efi/protocol/shell_parameters.h"

struct ForLoopRecord;  // the for command's state of one loop

struct ScriptLine {
  LIST_ENTRY Link;
  UINT64 LineNumber;  // 1-based position in the file, dropped lines counted
  CHAR16 *Text;       // pool copy of the line as read
  // The for command's record on a for line that runs a loop; null otherwise.
  ForLoopRecord *LoopState;
  // Set whenever the engine steps onto this line from the line before; the for command
  // reads and clears it.
  BOOLEAN Reset;
};
using ScriptLineList = ListView<ScriptLine, &ScriptLine::Link>;

// A for-index variable ("%a" and its value) of a running script.
struct ScriptVariable {
  LIST_ENTRY Link;
  CHAR16 *Value;  // pool copies
  CHAR16 *Name;
};
using ScriptVariableList = ListView<ScriptVariable, &ScriptVariable::Link>;

// What the script-control commands' tag walk remembers of one search (a direction and a
// pair of tags): for every line, by LineNumber, the line its search ends on (null: none).
// One pool block each, chained; freed with the record. The lines never change while the
// script runs, so the answers stand.
struct ScriptTagTable {
  ScriptTagTable *Next;
  BOOLEAN Forward;
  const CHAR16 *ClosingTag;
  const CHAR16 *OpeningTag;
  UINT64 Size;         // entries of Match
  LIST_ENTRY **Match;  // inside the same block
};

struct ScriptRecord {
  CHAR16 *Name;   // the script's path as passed in
  CHAR16 **Argv;  // copies of the first (at most 10) arguments; %0 is the name as typed
  UINT64 Argc;    // the argument count of the script's line, also when above 10
  LIST_ENTRY Lines;
  // The line being run; &Lines (the list head) once the script is past its end.
  LIST_ENTRY *CurrentLine;
  LIST_ENTRY Variables;
  ScriptTagTable *TagTables;
};

// Only this many arguments are kept ("%0" to "%9").
constexpr UINT64 ScriptArgumentSlots = 10;

inline ScriptLineList LinesOf(ScriptRecord &Record) { return ScriptLineList(&Record.Lines); }
inline ScriptVariableList VariablesOf(ScriptRecord &Record) { return ScriptVariableList(&Record.Variables); }
// The line CurrentLine stands on; null past the end.
ScriptLine *CurrentLineOf(const ScriptRecord &Record);
// The LineNumber of the current line; 0 when there is none.
UINT64 CurrentLineNumberOf(const ScriptRecord &Record);

// Runs the script file Path. Line is the whole command line that named it: its words,
// quotes kept, are the script's arguments. Errors of single lines are reported by the
// processor and end the script, not the call: the result is EFI_SUCCESS once the lines
// ran, else the error of splitting Line, opening Path or allocating.
//
// Scripts nest at most MaxScriptDepth deep: a script called below that does not run, and
// the call gives EFI_OUT_OF_RESOURCES (a script that calls itself would otherwise use up
// the firmware's stack).
EFI_STATUS RunScript(const CHAR16 *Path, const CHAR16 *Line, EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters);
constexpr UINTN MaxScriptDepth = 64;
// How the script that ended last ended: the error status of the line that stopped it,
// the code of an "exit /b" that ended it, else EFI_SUCCESS.
EFI_STATUS LastScriptEndStatus();
// The number of scripts running, one inside the other.
UINTN ScriptDepth();

// The record of the running (innermost) script, or null.
ScriptRecord *GetActiveScript();
// With a record: pushes it and returns it (null when there is no memory for the stack
// node; the record then stays the caller's). With null: pops the top record, frees it and
// returns the new top (null when the stack is empty).
ScriptRecord *PushPopScript(ScriptRecord *Record);
// Frees the arguments, every line with its text and loop state, the variables, the name
// and the record. Null is accepted.
VOID FreeScriptRecord(ScriptRecord *Record);
// Pops and frees every record left on the stack (final clean-up).
VOID FreeScriptStack();

// What the command-line processor asks of the engine.
// TRUE while a script runs (the Shell protocol's BatchIsActive).
BOOLEAN ScriptIsRunning();
// The number of the running script's current line; FALSE when no script runs or it has
// no current line.
BOOLEAN CurrentScriptLine(UINTN *LineNumber);
// Replaces in the pool string *Line every occurrence of each variable name of the running
// script that is not preceded by '^' with its value. Nothing happens without a script.
EFI_STATUS ReplaceForLoopVariables(CHAR16 **Line);

// The for-index variables of the running script; names compare exactly.
// Replaces the value of the variable Name, or adds it. EFI_OUT_OF_RESOURCES (nothing
// changed), EFI_NOT_READY when no script runs.
EFI_STATUS SetScriptVariable(const CHAR16 *Name, const CHAR16 *Value);
BOOLEAN ScriptVariableExists(const CHAR16 *Name);
// Unlinks and frees the first variable named Name; TRUE when there was one.
BOOLEAN RemoveScriptVariable(const CHAR16 *Name);
