// echo: prints its arguments, or turns the echo of script lines on or off.
#include "base/guards.h"
#include "base/pool.h"
#include "misc_command.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

namespace {

const ArgSpec EchoFlags[] = {{u"-on", ArgSwitch}, {u"-off", ArgSwitch}, {nullptr, ArgTableEnd}};

}  // namespace

SHELL_STATUS EFIAPI EchoCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"echo", EchoFlags, true}, args, &status)) return status;

  if (args.Has(u"-on")) {
    gCommandSupport.EchoEnabled = TRUE;
  } else if (args.Has(u"-off")) {
    gCommandSupport.EchoEnabled = FALSE;
  } else if (args.Count() > 0) {
    PoolPtr<CHAR16> message;
    for (UINTN i = 1; i <= args.Count(); ++i) {
      CHAR16 *text = message.Release();
      if (i > 1) AppendGrowString(&text, nullptr, u" ", 0);
      message.Reset(AppendGrowString(&text, nullptr, args.At(i), 0));
      if (!message) return SHELL_OUT_OF_RESOURCES;
    }
    // Formatted with "%s", so colour escapes in the message take effect.
    PrintFormatAt(AtCursor, AtCursor, u"%s\r\n", message.Get());
  } else {
    MiscKit::Print(gCommandSupport.EchoEnabled ? MiscToken::EchoOn : MiscToken::EchoOff);
  }
  return SHELL_SUCCESS;
}
