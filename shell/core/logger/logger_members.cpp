// The logger's Simple Text Output members other than OutputString: each passes the call
// to the console it stands in for and, when that succeeds, keeps its history in step.
#include "logger_members.h"

#include "shell/shell_info.h"

namespace {

// Clearing the screen and moving the cursor test this before they touch either the console or the
// history, as LoggerOutputString does with the same option.
bool ConsoleOutRefused() { return HasStartOption(StartOption::NoConsoleOut); }

}  // namespace

EFI_STATUS EFIAPI LoggerReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  ConsoleLogger *logger = LoggerFromTextOut(This);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = logger->UnderlyingConOut;
  // The console gets its own protocol pointer, not This: its members expect their own instance and
  // could not find their data from the logger's.
  EFI_STATUS status = console->Reset(console, ExtendedVerification);
  if (EFI_ERROR(status)) return status;
  // Only an extended reset sends both row positions back to the start of the history; after a
  // plain one they keep their values while the history is rebuilt.
  if (ExtendedVerification) {
    logger->LiveTop = 0;
    logger->ViewTop = 0;
  }
  return BuildLoggerHistory(logger);
}

EFI_STATUS EFIAPI LoggerTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = LoggerFromTextOut(This)->UnderlyingConOut;
  return console->TestString(console, String);
}

EFI_STATUS EFIAPI LoggerQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber, UINTN *Columns,
                                  UINTN *Rows) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = LoggerFromTextOut(This)->UnderlyingConOut;
  return console->QueryMode(console, ModeNumber, Columns, Rows);
}

EFI_STATUS EFIAPI LoggerSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber) {
  ConsoleLogger *logger = LoggerFromTextOut(This);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = logger->UnderlyingConOut;
  EFI_STATUS status = console->SetMode(console, ModeNumber);
  if (EFI_ERROR(status)) return status;
  // Takes the pointer again in case the console presents a different mode record after the change.
  logger->TextOut.Mode = console->Mode;
  // The old positions count rows of a history laid out for the previous mode, so they are dropped
  // before it is rebuilt.
  logger->LiveTop = 0;
  logger->ViewTop = 0;
  status = BuildLoggerHistory(logger);
  if (EFI_ERROR(status)) return status;
  // Goes through the logger's own member, so the console and the live rows of the history are
  // blanked together.
  return This->ClearScreen(This);
}

EFI_STATUS EFIAPI LoggerSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  ConsoleLogger *logger = LoggerFromTextOut(This);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = logger->UnderlyingConOut;
  EFI_STATUS status = console->SetAttribute(console, Attribute);
  // Recorded only on success, so the history never holds an attribute the console refused.
  if (!EFI_ERROR(status)) logger->HistoryMode.Attribute = static_cast<INT32>(Attribute);
  return status;
}

EFI_STATUS EFIAPI LoggerClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  if (ConsoleOutRefused()) return EFI_UNSUPPORTED;
  ConsoleLogger *logger = LoggerFromTextOut(This);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = logger->UnderlyingConOut;
  EFI_STATUS status = console->ClearScreen(console);
  if (EFI_ERROR(status)) return status;
  // The blanks take the attribute the console reports after clearing, not the one kept in
  // HistoryMode.
  ClearLoggerLiveScreen(logger, static_cast<UINT32>(console->Mode->Attribute));
  return status;
}

EFI_STATUS EFIAPI LoggerSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  if (ConsoleOutRefused()) return EFI_UNSUPPORTED;
  ConsoleLogger *logger = LoggerFromTextOut(This);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = logger->UnderlyingConOut;
  EFI_STATUS status = console->SetCursorPosition(console, Column, Row);
  if (EFI_ERROR(status)) return status;
  logger->HistoryMode.CursorColumn = static_cast<INT32>(Column);
  // Row counts from the top of the screen, but the history cursor counts from the top of the whole
  // history: with LiveTop 50, row 3 is history row 53. Columns need no such shift.
  logger->HistoryMode.CursorRow = static_cast<INT32>(logger->LiveTop + Row);
  return status;
}

EFI_STATUS EFIAPI LoggerEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  ConsoleLogger *logger = LoggerFromTextOut(This);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = logger->UnderlyingConOut;
  EFI_STATUS status = console->EnableCursor(console, Visible);
  if (!EFI_ERROR(status)) logger->HistoryMode.CursorVisible = Visible;
  return status;
}
