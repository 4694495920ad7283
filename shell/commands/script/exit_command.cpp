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
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  // The shell must not end on a line it could not read.
  if (!ScriptKit::Start({u"exit", ExitFlags}, args, &status)) return status;
  UINT64 code = 0;
  const CHAR16 *text = args.At(1);
  if (text != nullptr && EFI_ERROR(TextToUint64(text, &code, FALSE, FALSE))) {
    ScriptKit::Print(ScriptToken::InvalidArgument, u"exit", text);
    return SHELL_INVALID_PARAMETER;
  }
  bool script_only = GetActiveScript() != nullptr && args.Has(u"/b");
  ToggleExitRequest(script_only, code);
  return SHELL_SUCCESS;
}
