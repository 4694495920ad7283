// stall microseconds: waits through the boot service Stall.
#include "base/globals.h"
#include "base/pool.h"
#include "script_commands.h"
#include "shell/arg_parse.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/number_text.h"

SHELL_STATUS EFIAPI StallCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  RebindClientLibrary();
  if (EFI_ERROR(InitCommandSupport())) return SHELL_DEVICE_ERROR;
  LIST_ENTRY *args = nullptr;
  CHAR16 *problem = nullptr;
  EFI_STATUS status = ParseCommandArgs(EmptyArgTable, &args, &problem, FALSE);
  if (EFI_ERROR(status)) {
    if (status == EFI_VOLUME_CORRUPTED && problem != nullptr) {
      PrintScriptString(ScriptToken::UnknownFlag, u"stall", problem);
      FreePool(problem);
      return SHELL_INVALID_PARAMETER;
    }
    return ShellStatusOf(status);
  }
  SHELL_STATUS result = SHELL_SUCCESS;
  const CHAR16 *text = GetPositionalArg(args, 1);
  UINT64 microseconds = 0;
  if (GetPositionalArg(args, 2) != nullptr) {
    PrintScriptString(ScriptToken::TooManyArguments, u"stall");
    result = SHELL_INVALID_PARAMETER;
  } else if (text == nullptr) {
    PrintScriptString(ScriptToken::TooFewArguments, u"stall");
    result = SHELL_INVALID_PARAMETER;
  } else if (EFI_ERROR(TextToUint64(text, &microseconds, FALSE, FALSE))) {
    PrintScriptString(ScriptToken::InvalidArgument, u"stall", text);
    result = SHELL_INVALID_PARAMETER;
  } else if (EFI_ERROR(gBS->Stall(static_cast<UINTN>(microseconds)))) {
    PrintScriptString(ScriptToken::StallFailed, u"stall");
    result = SHELL_DEVICE_ERROR;
  }
  FreeParsedArgs(args);
  return result;
}
