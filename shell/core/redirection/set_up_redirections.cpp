// Setting up the redirections of one command line: the running pipe's handles first, then
// the line's own operators, checked before anything is opened.
#include "base/globals.h"
#include "base/memory.h"
#include "pipe_records.h"
#include "redirection_plan.h"
#include "shell/console_files.h"
#include "shell/redirection.h"
#include "shell/shell_info.h"
#include "shell/shell_strings.h"

EFI_STATUS SetUpRedirections(CHAR16 *Line) {
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = gShellInfo.ShellParameters;
  if (Line == nullptr || parameters == nullptr) return EFI_INVALID_PARAMETER;
  const SHELL_FILE_HANDLE saved_in = parameters->StdIn;
  const SHELL_FILE_HANDLE saved_out = parameters->StdOut;
  const SHELL_FILE_HANDLE saved_err = parameters->StdErr;
  if (PipeRecord *pipe = NewestPipe()) {
    if (pipe->In != nullptr) parameters->StdIn = pipe->In;
    if (pipe->Out != nullptr) parameters->StdOut = pipe->Out;
  }

  const EFI_SYSTEM_TABLE before = *gST;
  RedirectionPlan plan{};
  EFI_STATUS status = ParseRedirections(Line, plan);
  // Only an operator given twice is redundant; a target that is not found is not.
  const bool redundant = status == EFI_NOT_FOUND;
  if (!EFI_ERROR(status)) status = CheckRedirections(Line, plan);
  if (EFI_ERROR(status)) {
    // Refused: nothing was opened, and the command does not run.
    parameters->StdIn = saved_in;
    parameters->StdOut = saved_out;
    parameters->StdErr = saved_err;
  } else {
    Line[plan.CutAt] = u'\0';
    status = OpenRedirections(plan, *parameters);
  }
  FreeRedirectionPlan(plan);
  // A line without console redirection leaves the table, and so its checksum, as it was.
  if (CompareMem(&before, gST, sizeof(before)) != 0) UpdateSystemTableCrc();

  if (redundant) {
    PrintShellString(ShellToken::RedundantRedirection);
  } else if (EFI_ERROR(status)) {
    PrintShellString(ShellToken::CannotRedirect);
  }
  return status;
}
