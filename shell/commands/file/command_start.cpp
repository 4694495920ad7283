// The common start of the file commands.
#include "command_start.h"

#include "base/pool.h"
#include "file_commands.h"
#include "shell/client_library.h"
#include "shell/command_registration.h"
#include "shell/hii_print.h"

// Prepares a file command in a fixed order: client library, command support, then arguments. The
// first failure stops it and becomes a command status by clearing the error bit, so EFI_NOT_FOUND
// gives 14.
SHELL_STATUS CommandStatusOf(EFI_STATUS Status) {
  return static_cast<SHELL_STATUS>(Status & ~EFI_ERROR_BIT);
}

BOOLEAN StartFileCommand(const CHAR16 *Name, const ArgSpec *Table, BOOLEAN SignedNumbers, ParsedArgs *Args,
                         SHELL_STATUS *Status) {
  EFI_STATUS status = RebindClientLibrary();
  if (!EFI_ERROR(status)) status = InitCommandSupport();
  if (EFI_ERROR(status)) {
    *Status = CommandStatusOf(status);
    return FALSE;
  }
  CHAR16 *problem = nullptr;
  status = ParseCommandArgs(Table, Args->Receive(), &problem, SignedNumbers);
  if (EFI_ERROR(status)) {
    // Just this error, with the offending flag in problem, prints a message; other parse failures
    // return their number silently.
    if (status == EFI_VOLUME_CORRUPTED && problem != nullptr) {
      PrintFileMessage(FileToken::UnknownFlag, Name, problem);
      *Status = SHELL_INVALID_PARAMETER;
    } else {
      *Status = CommandStatusOf(status);
    }
    FreePool(problem);
    return FALSE;
  }
  FreePool(problem);
  return TRUE;
}
