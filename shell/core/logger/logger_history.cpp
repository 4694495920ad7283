// The logger's history of screens: keeping what is printed, redrawing a view of it, and
// scrolling that view.
#include "base/guards.h"
#include "base/memory.h"
#include "logger_members.h"
#include "shell/shell_info.h"

namespace {

UINT64 HistoryRows(const ConsoleLogger &Logger) { return Logger.ScreensToKeep * Logger.RowsPerScreen; }
// Each text row has two characters more than the screen is wide; attribute rows have no such spare
// cells, so the two buffers need different strides.
UINT64 RowStride(const ConsoleLogger &Logger) { return Logger.ColumnsPerScreen + 2; }

// Maps a logical row, 0 being the oldest, to its place in the ring. With 75 rows and HistoryStart
// 10, logical row 70 is stored at (10 + 70) % 75 = 5. Dropping the oldest row thus moves an index,
// not the text.
UINT64 BufferRow(const ConsoleLogger &Logger, UINT64 Row) { return (Logger.HistoryStart + Row) % HistoryRows(Logger); }
CHAR16 *TextRow(ConsoleLogger &Logger, UINT64 Row) {
  return Logger.TextHistory + BufferRow(Logger, Row) * RowStride(Logger);
}
UINT32 *AttributeRow(ConsoleLogger &Logger, UINT64 Row) {
  return Logger.AttributeHistory + BufferRow(Logger, Row) * Logger.ColumnsPerScreen;
}

VOID FillRow(ConsoleLogger &Logger, UINT64 Row, UINT32 Attribute) {
  CHAR16 *text = TextRow(Logger, Row);
  UINT32 *attributes = AttributeRow(Logger, Row);
  for (UINT64 column = 0; column < Logger.ColumnsPerScreen; ++column) {
    text[column] = u' ';
    attributes[column] = Attribute;
  }
}

// The column is left alone; a carriage return resets it. While the ring has room the cursor moves
// down, and the live screen follows once the cursor leaves its last row: with LiveTop 0 and 25
// rows, a feed on row 24 makes LiveTop 1 and the cursor row 25.
VOID LineFeed(ConsoleLogger &Logger) {
  SIMPLE_TEXT_OUTPUT_MODE &mode = Logger.HistoryMode;
  UINT64 row = static_cast<UINT64>(mode.CursorRow);
  if (row + 1 < HistoryRows(Logger)) {
    if (row + 1 == Logger.LiveTop + Logger.RowsPerScreen) {
      ++Logger.LiveTop;
      // Both tops move together, so a view at the live screen stays there.
      ++Logger.ViewTop;
    }
    ++mode.CursorRow;
    return;
  }
  // The oldest row goes; the cursor stays on the last one.
  UINT64 rows = HistoryRows(Logger);
  Logger.HistoryStart = (Logger.HistoryStart + 1) % rows;
  // After the shift, the last logical row is the storage of the one just dropped, so its old text
  // must be blanked.
  FillRow(Logger, rows - 1, static_cast<UINT32>(mode.Attribute));
}

// The guard for the functions below: when a rebuild has failed, the buffers are null and
// recording, scrolling and redrawing do nothing.
bool HasHistory(const ConsoleLogger *Logger) {
  return Logger != nullptr && Logger->TextHistory != nullptr && Logger->AttributeHistory != nullptr &&
         Logger->RowsPerScreen > 0 && Logger->ColumnsPerScreen > 0;
}

}  // namespace

// Discards the old history and sizes a new one for the console's current mode. The pointers are
// cleared before anything can fail, so an error leaves no history rather than a dangling one.
EFI_STATUS BuildLoggerHistory(ConsoleLogger *Logger) {
  FreePool(Logger->TextHistory);
  FreePool(Logger->AttributeHistory);
  Logger->TextHistory = nullptr;
  Logger->AttributeHistory = nullptr;
  Logger->TextHistorySize = 0;
  Logger->AttributeHistorySize = 0;
  Logger->HistoryStart = 0;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = Logger->UnderlyingConOut;
  UINTN columns = 0;
  UINTN rows = 0;
  EFI_STATUS status = console->QueryMode(console, static_cast<UINTN>(console->Mode->Mode), &columns, &rows);
  if (EFI_ERROR(status)) return status;
  Logger->ColumnsPerScreen = columns;
  Logger->RowsPerScreen = rows;

  UINT64 history_rows = 0;
  UINT64 text_size = 0;
  UINT64 attribute_size = 0;
  // Each product is checked for overflow before it becomes a size. Three screens of 80 by 25 give
  // 75 rows, 12300 bytes of text and 24000 of attributes.
  if (!MultU64x64Checked(Logger->ScreensToKeep, rows, &history_rows) ||
      !MultU64x64Checked(history_rows, (columns + 2) * sizeof(CHAR16), &text_size) ||
      !MultU64x64Checked(history_rows, columns * sizeof(UINT32), &attribute_size))
    return EFI_OUT_OF_RESOURCES;
  // Neither buffer is handed to the logger until both exist; if one allocation fails, the guard
  // frees the other.
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool(text_size)));
  PoolPtr<UINT32> attributes(static_cast<UINT32 *>(AllocateZeroPool(attribute_size)));
  if (!text || !attributes) return EFI_OUT_OF_RESOURCES;
  Logger->TextHistory = text.Release();
  Logger->AttributeHistory = attributes.Release();
  Logger->TextHistorySize = text_size;
  Logger->AttributeHistorySize = attribute_size;

  // The live screen must fit in the history; the cursor row counts from its top.
  if (Logger->LiveTop + rows > history_rows) Logger->LiveTop = history_rows - rows;
  if (Logger->ViewTop > Logger->LiveTop) Logger->ViewTop = Logger->LiveTop;
  Logger->HistoryMode = *console->Mode;
  // HistoryMode counts cursor rows from the start of the history, the console from the top of the
  // screen; RedrawLoggerView subtracts LiveTop again.
  Logger->HistoryMode.CursorRow = static_cast<INT32>(Logger->LiveTop + static_cast<UINT64>(console->Mode->CursorRow));
  return EFI_SUCCESS;
}

VOID AppendToLoggerHistory(ConsoleLogger *Logger, const CHAR16 *Text) {
  if (!HasHistory(Logger) || Text == nullptr) return;
  SIMPLE_TEXT_OUTPUT_MODE &mode = Logger->HistoryMode;
  for (const CHAR16 *walker = Text; *walker != u'\0'; ++walker) {
    switch (*walker) {
      case u'\n':
        LineFeed(*Logger);
        break;
      case u'\r':
        mode.CursorColumn = 0;
        break;
      case u'\b':
        if (mode.CursorColumn > 0) --mode.CursorColumn;
        break;
      default: {
        // The wrap waits for the next printable character. A row of exactly 80 characters leaves
        // the column at 80, and a following "\r\n" then advances one row, not two.
        if (static_cast<UINT64>(mode.CursorColumn) >= Logger->ColumnsPerScreen) {
          mode.CursorColumn = 0;
          LineFeed(*Logger);
        }
        UINT64 row = static_cast<UINT64>(mode.CursorRow);
        UINT64 column = static_cast<UINT64>(mode.CursorColumn);
        TextRow(*Logger, row)[column] = *walker;
        AttributeRow(*Logger, row)[column] = static_cast<UINT32>(mode.Attribute);
        ++mode.CursorColumn;
        break;
      }
    }
  }
}

EFI_STATUS RedrawLoggerView(ConsoleLogger *Logger) {
  if (!HasHistory(Logger)) return EFI_NOT_READY;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *console = Logger->UnderlyingConOut;
  // Drawing changes the console's attribute, so the current one is kept for a view that is not
  // live.
  INT32 remembered = console->Mode->Attribute;
  console->ClearScreen(console);
  console->SetCursorPosition(console, 0, 0);

  UINT64 columns = Logger->ColumnsPerScreen;
  PoolPtr<CHAR16> run(static_cast<CHAR16 *>(AllocateZeroPool((columns + 1) * sizeof(CHAR16))));
  if (!run) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS result = EFI_SUCCESS;
  for (UINT64 screen_row = 0; screen_row < Logger->RowsPerScreen; ++screen_row) {
    UINT64 row = Logger->ViewTop + screen_row;
    if (row >= HistoryRows(*Logger)) break;
    const CHAR16 *text = TextRow(*Logger, row);
    const UINT32 *attributes = AttributeRow(*Logger, row);
    // The bottom row's last cell stays empty, so that the console does not scroll.
    UINT64 width = screen_row + 1 == Logger->RowsPerScreen ? columns - 1 : columns;
    UINT64 column = 0;
    while (column < width) {
      // NUL marks a cell that was never written; the cleared screen already shows it blank. Cells
      // blanked by FillRow hold spaces and are drawn, so their background colour appears.
      if (text[column] == u'\0') {
        ++column;
        continue;
      }
      UINT64 start = column;
      UINT32 attribute = attributes[column];
      // Neighbouring cells with the same attribute go out as one string, since the console takes
      // one attribute at a time.
      UINTN length = 0;
      while (column < width && text[column] != u'\0' && attributes[column] == attribute) run[length++] = text[column++];
      run[length] = u'\0';
      console->SetAttribute(console, attribute);
      console->SetCursorPosition(console, start, screen_row);
      EFI_STATUS status = console->OutputString(console, run.Get());
      if (EFI_ERROR(status)) result = status;
    }
  }

  // Only the live view contains the output cursor, so only here are its position and visibility
  // restored.
  if (Logger->ViewTop == Logger->LiveTop) {
    const SIMPLE_TEXT_OUTPUT_MODE &mode = Logger->HistoryMode;
    console->SetAttribute(console, static_cast<UINTN>(mode.Attribute));
    console->SetCursorPosition(console, static_cast<UINTN>(mode.CursorColumn),
                               static_cast<UINTN>(mode.CursorRow) - Logger->LiveTop);
    EFI_STATUS status = console->EnableCursor(console, mode.CursorVisible);
    if (EFI_ERROR(status)) result = status;
  } else {
    console->SetAttribute(console, static_cast<UINTN>(remembered));
  }
  return result;
}

BOOLEAN ScrollLoggerView(BOOLEAN Back) {
  ConsoleLogger *logger = gShellInfo.Logger;
  if (!HasHistory(logger)) return FALSE;
  UINT64 step = logger->RowsPerScreen / 2;
  UINT64 target = logger->ViewTop;
  if (Back) {
    // The comparison comes first because the rows are unsigned. With 25 rows a step is 12: a view
    // at 50 goes back to 38, 26, 14, 2 and then 0.
    target = target > step ? target - step : 0;
  } else {
    target = target + step < logger->LiveTop ? target + step : logger->LiveTop;
  }
  // At either end nothing moves, and the costly clear and repaint is skipped.
  if (target == logger->ViewTop) return FALSE;
  logger->ViewTop = target;
  RedrawLoggerView(logger);
  return TRUE;
}

VOID ReturnLoggerToLive() {
  ConsoleLogger *logger = gShellInfo.Logger;
  // The line editor calls this for every key except Page Up and Page Down, so a view that is
  // already live must return without repainting.
  if (!HasHistory(logger) || logger->ViewTop == logger->LiveTop) return;
  logger->ViewTop = logger->LiveTop;
  RedrawLoggerView(logger);
}

VOID ClearLoggerLiveScreen(ConsoleLogger *Logger, UINT32 Attribute) {
  if (!HasHistory(Logger)) return;
  // Rows above LiveTop are kept, so earlier output can still be scrolled back to.
  for (UINT64 row = Logger->LiveTop; row < HistoryRows(*Logger); ++row) FillRow(*Logger, row, Attribute);
  Logger->HistoryMode.CursorColumn = 0;
  Logger->HistoryMode.CursorRow = static_cast<INT32>(Logger->LiveTop);
}
