// What the script-control commands share: their string package and their view of the
// running script.
#include "script_commands.h"

EFI_HII_HANDLE gScriptHiiHandle;

ScriptRecord *RunningScriptOrComplain(const CHAR16 *Name) {
  ScriptRecord *script = GetActiveScript();
  if (script == nullptr) ScriptKit::Print(ScriptToken::OutsideScript, Name);
  return script;
}
