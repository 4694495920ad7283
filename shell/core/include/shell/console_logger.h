// The console logger: the Simple Text Output that stands in for the console output while
// the shell runs. It passes every call to the console it replaced and keeps the text and
// colours of the last screens in a history (scrolled back with Page Up and Page Down);
// with the page break on it stops at each full screen with a prompt, and Ctrl-S holds
// its output until another key.
//
// The start-up installs it (the system table's ConOut then points at TextOut) and the
// tear-down removes it; gShellInfo.Logger points at the record in between.
#pragma once
#include "efi/protocol/simple_text_output.h"

struct ConsoleLogger {
  UINT64 Signature;  // ConsoleLoggerSignature
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut;  // Mode points at the underlying console's record
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *UnderlyingConOut;
  EFI_HANDLE UnderlyingConsoleOutHandle;
  UINT64 ScreensToKeep;
  // ScreensToKeep x RowsPerScreen rows of ColumnsPerScreen + 2 characters (the last two
  // of a row stay 0); a 0 cell was never written.
  CHAR16 *TextHistory;
  UINT64 TextHistorySize;  // bytes
  UINT64 LiveTop;          // history row at the top of the live screen
  UINT64 ViewTop;          // history row at the top of the screen (above LiveTop while scrolled back)
  UINT64 RowsPerScreen;
  UINT64 ColumnsPerScreen;
  UINT32 *AttributeHistory;  // one attribute per cell, ColumnsPerScreen per row
  UINT64 AttributeHistorySize;
  // The logger's own copy of the mode; CursorRow counts history rows.
  SIMPLE_TEXT_OUTPUT_MODE HistoryMode;
  // FALSE after 'Q' at the page prompt, until the next command line.
  UINT8 OutputEnabled;
  // Screen lines printed since the last page prompt.
  UINT64 PageLineCount;
  // The buffers are a ring of rows: history row 0 is buffer row HistoryStart, so a line
  // feed at the end of the history moves the start on instead of every row.
  UINT64 HistoryStart;
};
static_assert(offsetof(ConsoleLogger, TextOut) == 8 && offsetof(ConsoleLogger, UnderlyingConOut) == 88 &&
              offsetof(ConsoleLogger, HistoryMode) == 176 && offsetof(ConsoleLogger, OutputEnabled) == 200 &&
              offsetof(ConsoleLogger, PageLineCount) == 208 && sizeof(ConsoleLogger) == 224);

// "coPD" in the first bytes of the record.
constexpr UINT64 ConsoleLoggerSignature = 'c' | ('o' << 8) | ('P' << 16) | (static_cast<UINT64>('D') << 24);

// Takes the place of the system table's console output (gST->ConOut and ConsoleOutHandle,
// CRC recomputed), with its Simple Text Output installed on the shell's image handle.
// A failure leaves the console as it was and returns the error.
EFI_STATUS InstallConsoleLogger();
// Gives the system table its console output back and frees the logger.
VOID RemoveConsoleLogger();
// Before each command line: output enabled, page line count 0.
VOID ResetConsoleLoggerForLine();

// The logger record behind its text output.
ConsoleLogger *LoggerFromTextOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *TextOut);

// (Re)allocates the history for the underlying console's current mode, empty. Its
// QueryMode error, or EFI_OUT_OF_RESOURCES (the old history is then gone too).
EFI_STATUS BuildLoggerHistory(ConsoleLogger *Logger);
// Keeps Text, which the underlying console has just printed, in the history.
VOID AppendToLoggerHistory(ConsoleLogger *Logger, const CHAR16 *Text);
// Redraws the screen from the history rows starting at ViewTop.
EFI_STATUS RedrawLoggerView(ConsoleLogger *Logger);

// The line editor's page keys: scroll the view half a screen back (Back) or forward
// towards the live screen and redraw it. FALSE when there was nothing to scroll (or no
// logger).
BOOLEAN ScrollLoggerView(BOOLEAN Back);
// Puts the view back on the live screen (redrawn when it was scrolled back).
VOID ReturnLoggerToLive();
