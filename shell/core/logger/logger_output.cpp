// The logger's OutputString: the Ctrl-S hold, then the text printed whole or, with the
// page break on, screen line by screen line with a prompt after each full screen.
#include "base/globals.h"
#include "base/guards.h"
#include "base/string.h"
#include "efi/protocol/simple_text_input.h"
#include "logger_members.h"
#include "page_counter.h"
#include "shell/hii_print.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"

namespace {

constexpr UINT32 LeftControl = 0x80000008;   // shift state valid, left Ctrl
constexpr UINT32 RightControl = 0x80000004;  // shift state valid, right Ctrl

// While Ctrl-S holds the output: wait for the next key; Ctrl-S again keeps holding, any
// other key (which is used up) lets the output go on.
VOID WaitWhileHalted() {
  VOID *interface = nullptr;
  if (!gShellInfo.OutputHalted) return;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, &interface))) return;
  auto *input = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *>(interface);
  while (gShellInfo.OutputHalted) {
    gShellInfo.OutputHalted = FALSE;
    UINTN index = 0;
    gBS->WaitForEvent(1, &input->WaitForKeyEx, &index);
    EFI_KEY_DATA key{};
    if (EFI_ERROR(input->ReadKeyStrokeEx(input, &key))) return;
    UINT32 shift = key.KeyState.KeyShiftState;
    if (key.Key.UnicodeChar == u's' && key.Key.ScanCode == SCAN_NULL && (shift == LeftControl || shift == RightControl))
      gShellInfo.OutputHalted = TRUE;
  }
}

EFI_STATUS PrintAndKeep(ConsoleLogger *Logger, const CHAR16 *Text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = Logger->UnderlyingConOut;
  EFI_STATUS status = console->OutputString(console, Text);
  if (!EFI_ERROR(status)) AppendToLoggerHistory(Logger, Text);
  return status;
}

// Prints Text[Start, End) of the working copy.
EFI_STATUS PrintChunk(ConsoleLogger *Logger, CHAR16 *Text, UINTN Start, UINTN End) {
  if (End == Start) return EFI_SUCCESS;
  CHAR16 kept = Text[End];
  Text[End] = u'\0';
  EFI_STATUS status = PrintAndKeep(Logger, Text + Start);
  Text[End] = kept;
  return status;
}

enum class PageAnswer { Continue, Quit, Failed };

// The page prompt, asked with the page break off so that it is not paged itself.
PageAnswer AskAtPageEnd() {
  gShellInfo.PageBreak = FALSE;
  VOID *answer = nullptr;
  EFI_STATUS status = AskUserHii(AskQuitContinue, ShellToken::PressEnterOrQuit, gShellInfo.HiiHandle, &answer);
  gShellInfo.PageBreak = TRUE;
  PoolPtr<UINT32> owned(static_cast<UINT32 *>(answer));
  if (EFI_ERROR(status) || !owned) return PageAnswer::Failed;
  if (*owned == AnswerQuit) return PageAnswer::Quit;
  if (*owned == AnswerContinue) return PageAnswer::Continue;
  return PageAnswer::Failed;
}

EFI_STATUS PrintPaged(ConsoleLogger *Logger, const CHAR16 *Text) {
  PoolPtr<CHAR16> copy(StrDuplicate(Text));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  // The column starts where the console's cursor is; the pager counts on its own copy
  // and leaves the console's mode record to the console.
  PagerState state{static_cast<UINT64>(Logger->TextOut.Mode->CursorColumn), Logger->PageLineCount};
  UINTN chunk = 0;
  for (UINTN i = 0; copy[i] != u'\0'; ++i) {
    if (PagerStep(&state, copy[i], Logger->ColumnsPerScreen)) {
      EFI_STATUS status = PrintChunk(Logger, copy.Get(), chunk, i + 1);
      if (EFI_ERROR(status)) {
        Logger->PageLineCount = state.Lines;
        return status;
      }
      chunk = i + 1;
    }
    if (!PagerPromptDue(state, Logger->RowsPerScreen)) continue;
    Logger->PageLineCount = state.Lines;
    switch (AskAtPageEnd()) {
      case PageAnswer::Continue:
        state.Lines = 0;
        // The prompt's answer ended its line; go on from where the console now stands.
        state.Column = static_cast<UINT64>(Logger->TextOut.Mode->CursorColumn);
        break;
      case PageAnswer::Quit:
        Logger->OutputEnabled = FALSE;
        if (gShellProtocolInstance.ExecutionBreak != nullptr) gBS->SignalEvent(gShellProtocolInstance.ExecutionBreak);
        return EFI_DEVICE_ERROR;
      case PageAnswer::Failed:
        return EFI_DEVICE_ERROR;
    }
  }
  Logger->PageLineCount = state.Lines;
  return PrintChunk(Logger, copy.Get(), chunk, StrLen(copy.Get()));
}

}  // namespace

EFI_STATUS EFIAPI LoggerOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  if (HasStartOption(StartOption::NoConsoleOut)) return EFI_UNSUPPORTED;
  ConsoleLogger *logger = LoggerFromTextOut(This);
  WaitWhileHalted();
  if (!logger->OutputEnabled) return EFI_DEVICE_ERROR;
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  if (!gShellInfo.PageBreak) return PrintAndKeep(logger, String);
  return PrintPaged(logger, String);
}
