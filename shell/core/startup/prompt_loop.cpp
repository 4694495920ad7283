// The interactive prompt loop: a prompt, one line from standard input, the line run.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/console_logger.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"
#include "startup/startup_steps.h"

namespace {

VOID ShowPrompt() {
  const CHAR16 *cwd = ShellGetEnv(u"cwd");
  gST->ConOut->SetCursorPosition(gST->ConOut, 0, static_cast<UINTN>(gST->ConOut->Mode->CursorRow));
  if (cwd == nullptr || StrLen(cwd) < 2) {
    PrintShellString(ShellToken::Prompt);
  } else {
    PrintShellString(ShellToken::PromptWithDirectory, cwd);
  }
}

// Reads and runs one line.
VOID RunOnePass() {
  if (!IsListEmpty(&gShellInfo.ReleaseList)) FreeBufferList(&gShellInfo.ReleaseList);
  gShellInfo.PageBreak = FALSE;
  ResetConsoleLoggerForLine();
  gBS->CheckEvent(gShellProtocolInstance.ExecutionBreak);

  UINTN columns = 0;
  UINTN rows = 0;
  if (EFI_ERROR(gST->ConOut->QueryMode(gST->ConOut, static_cast<UINTN>(gST->ConOut->Mode->Mode), &columns, &rows)))
    return;
  UINTN size = columns * rows * sizeof(CHAR16);
  // Room for the terminator beyond what standard input may fill: a file or a pipe can
  // fill the whole buffer.
  PoolPtr<CHAR16> line(static_cast<CHAR16 *>(AllocateZeroPool(size + sizeof(CHAR16))));
  if (!line) return;

  LIST_ENTRY saved = gShellInfo.ReleaseList;
  InitializeListHead(&gShellInfo.ReleaseList);
  ShowPrompt();
  UINTN read = size;
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = gShellInfo.ShellParameters;
  if (parameters != nullptr && gShellInfo.ShellProtocol != nullptr &&
      !EFI_ERROR(gShellInfo.ShellProtocol->ReadFile(parameters->StdIn, &read, line.Get()))) {
    line[(read < size ? read : size) / sizeof(CHAR16)] = u'\0';
    ProcessCommandLine(line.Get(), nullptr);
  }
  EndReleaseScope(&saved);
}

}  // namespace

VOID RunPromptLoop() {
  do {
    RunOnePass();
  } while (!gCommandSupport.ExitPending);
}
