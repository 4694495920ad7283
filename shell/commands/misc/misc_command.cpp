// The start every handler of the set shares.
#include "misc_command.h"

#include "base/pool.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"

BOOLEAN StartCommand(const CommandStart &Start, CommandArgs &Args, SHELL_STATUS *Status) {
  EFI_STATUS status = RebindClientLibrary();
  if (!EFI_ERROR(status) && Start.InitSupport) status = InitCommandSupport();
  if (EFI_ERROR(status)) {
    *Status = CommandStatusOf(status);
    return FALSE;
  }
  CHAR16 *problem = nullptr;
  status = ParseCommandArgs(Start.Flags, Args.Receive(), &problem, Start.SignedNumbers);
  if (status == EFI_VOLUME_CORRUPTED && problem != nullptr) {
    PrintMisc(MiscToken::UnknownFlag, Start.Name, problem);
    FreePool(problem);
    *Status = SHELL_INVALID_PARAMETER;
    return FALSE;
  }
  FreePool(problem);
  // Any other parse failure (no memory) is reported as what it is, not as success.
  if (EFI_ERROR(status)) {
    *Status = CommandStatusOf(status);
    return FALSE;
  }
  return TRUE;
}
