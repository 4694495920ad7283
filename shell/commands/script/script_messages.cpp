// What the script-control commands share: their messages and their view of the running
// command and script.
#include <stdarg.h>

#include "base/pool.h"
#include "script_commands.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"
#include "support/hii.h"

EFI_HII_HANDLE gScriptHiiHandle;

VOID PrintScriptString(UINTN Token, ...) {
  CHAR16 *text = LookupHiiText(gScriptHiiHandle, static_cast<EFI_STRING_ID>(Token), nullptr);
  if (text == nullptr) return;
  va_list args;
  va_start(args, Token);
  RenderColourEscapes(AtCursor, AtCursor, text, args);
  va_end(args);
  FreePool(text);
}

UINTN CommandWordCount() {
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = gClient.ShellParameters;
  return parameters != nullptr ? parameters->Argc : 0;
}

const CHAR16 *CommandWord(UINTN Index) {
  if (Index >= CommandWordCount()) return nullptr;
  return gClient.ShellParameters->Argv[Index];
}

ScriptRecord *RunningScriptOrComplain(const CHAR16 *Name) {
  ScriptRecord *script = GetActiveScript();
  if (script == nullptr) PrintScriptString(ScriptToken::OutsideScript, Name);
  return script;
}

SHELL_STATUS ShellStatusOf(EFI_STATUS Status) {
  return static_cast<SHELL_STATUS>(Status & ~(static_cast<EFI_STATUS>(1) << 63));
}
