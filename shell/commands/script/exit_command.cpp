// exit [/b] [code]: asks for the end of the shell, or with "/b" inside a script for the
// end of that script only, with the code as its status.
#include "base/pool.h"
#include "script_commands.h"
#include "shell/arg_parse.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/number_text.h"

namespace {

constexpr ArgSpec ExitFlags[] = {{u"/b", ArgSwitch}, {nullptr, ArgTableEnd}};

}  // namespace

SHELL_STATUS EFIAPI ExitCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  RebindClientLibrary();
  if (EFI_ERROR(InitCommandSupport())) return SHELL_DEVICE_ERROR;
  LIST_ENTRY *args = nullptr;
  CHAR16 *problem = nullptr;
  EFI_STATUS status = ParseCommandArgs(ExitFlags, &args, &problem, FALSE);
  if (EFI_ERROR(status)) {
    if (status == EFI_VOLUME_CORRUPTED && problem != nullptr) {
      PrintScriptString(ScriptToken::UnknownFlag, u"exit", problem);
      FreePool(problem);
      return SHELL_INVALID_PARAMETER;
    }
    // The shell must not end on a line it could not read.
    return ShellStatusOf(status);
  }
  UINT64 code = 0;
  const CHAR16 *text = GetPositionalArg(args, 1);
  if (text != nullptr && EFI_ERROR(TextToUint64(text, &code, FALSE, FALSE))) {
    PrintScriptString(ScriptToken::InvalidArgument, u"exit", text);
    FreeParsedArgs(args);
    return SHELL_INVALID_PARAMETER;
  }
  BOOLEAN script_only = GetActiveScript() != nullptr && HasOption(args, u"/b");
  FreeParsedArgs(args);
  ToggleExitRequest(script_only, code);
  return SHELL_SUCCESS;
}
