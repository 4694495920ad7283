// stall microseconds: waits through the boot service Stall.
#include "base/globals.h"
#include "base/pool.h"
#include "script_commands.h"
#include "shell/arg_parse.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/number_text.h"

// Parses the command line and runs one chain of checks, in which the first failure prints its
// message and sets the status. The order matters: the test for a missing argument comes before the
// number is parsed, so text is not null there, and Stall is reached only with a parsed number.
SHELL_STATUS EFIAPI StallCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS result = SHELL_SUCCESS;
  if (!ScriptKit::Start({u"stall"}, args, &result)) return result;
  const CHAR16 *text = args.At(1);
  UINT64 microseconds = 0;
  if (args.At(2) != nullptr) {
    ScriptKit::Print(ScriptToken::TooManyArguments, u"stall");
    result = SHELL_INVALID_PARAMETER;
  } else if (text == nullptr) {
    ScriptKit::Print(ScriptToken::TooFewArguments, u"stall");
    result = SHELL_INVALID_PARAMETER;
  } else if (EFI_ERROR(TextToUint64(text, &microseconds, FALSE, FALSE))) {
    ScriptKit::Print(ScriptToken::InvalidArgument, u"stall", text);
    result = SHELL_INVALID_PARAMETER;
  } else if (EFI_ERROR(gBS->Stall(static_cast<UINTN>(microseconds)))) {
    ScriptKit::Print(ScriptToken::StallFailed, u"stall");
    result = SHELL_DEVICE_ERROR;
  }
  return result;
}
