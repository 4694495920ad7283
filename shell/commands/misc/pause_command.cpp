// pause: waits for a key inside a script; 'q' ends the script.
#include "base/guards.h"
#include "base/pool.h"
#include "misc_command.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

namespace {

// Checks that a script is running, parses the flags, then asks the user and turns a quit answer
// into an exit request and an aborted status.
const ArgSpec PauseFlags[] = {{u"-q", ArgSwitch}, {nullptr, ArgTableEnd}};

}  // namespace

SHELL_STATUS EFIAPI PauseCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  SHELL_STATUS status = SHELL_SUCCESS;
  // Binding comes first because the script check uses gClient.Shell before MiscKit::Start has run.
  if (!BindCommand(&status)) return status;
  // This precedes parsing, so even "pause -?" is refused outside a script.
  if (!gClient.Shell->BatchIsActive()) {
    MiscKit::Print(MiscToken::ScriptOnly, u"pause");
    return SHELL_UNSUPPORTED;
  }
  CommandArgs args;
  if (!MiscKit::Start({u"pause", PauseFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;
  if (args.Count() > 0) {
    MiscKit::Print(MiscToken::TooManyArguments, u"pause");
    return SHELL_INVALID_PARAMETER;
  }
  PoolPtr<UINT32> answer;
  VOID *received = nullptr;
  EFI_STATUS asked = args.Has(u"-q") ? AskUser(AskQuitContinue, nullptr, &received)
                                     : AskUserHii(AskQuitContinue, MiscToken::PausePrompt, gMiscHiiHandle, &received);
  answer.Reset(static_cast<UINT32 *>(received));
  // A failed or missing answer counts as quit, so the script does not run on unattended.
  if (EFI_ERROR(asked) || !answer || *answer == AnswerQuit) {
    ToggleExitRequest(TRUE, 0);
    return SHELL_ABORTED;
  }
  return SHELL_SUCCESS;
}
