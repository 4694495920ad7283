// shift: every script argument moves one place down, so "%1" gives what "%2" gave.
#include "base/pool.h"
#include "script_commands.h"
#include "shell/command_registration.h"

// Frees the argument in slot 0 and slides the others down, so the free has to come before the loop
// overwrites that pointer. With Argc 3, the slots a, b, c become b, c and Argc becomes 2.
SHELL_STATUS EFIAPI ShiftCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  SHELL_STATUS bound = SHELL_SUCCESS;
  if (!BindCommand(&bound)) return bound;
  ScriptRecord *script = RunningScriptOrComplain(u"shift");
  if (script == nullptr) return SHELL_UNSUPPORTED;
  if (script->Argc < 2 || script->Argv == nullptr) {
    ScriptKit::Print(ScriptToken::TooFewArguments, u"shift");
    return SHELL_UNSUPPORTED;
  }
  FreePool(script->Argv[0]);
  for (UINT64 index = 0; index + 1 < ScriptArgumentSlots; ++index) script->Argv[index] = script->Argv[index + 1];
  // After the loop the last two slots hold the same pointer, so clearing one leaves a single
  // owner.
  script->Argv[ScriptArgumentSlots - 1] = nullptr;
  --script->Argc;
  return SHELL_SUCCESS;
}
