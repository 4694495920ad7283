// The editor's screen: the cursor and window rules, drawing what changed, the mouse.
#include "base/globals.h"
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"
#include "main_editor.h"

namespace {

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out() { return gST->ConOut; }

// Display counts rows and columns from 1, the console from 0.
VOID PutCursorBack() {
  Out()->SetCursorPosition(Out(), static_cast<UINTN>(gFileBuffer.Display.Column - 1),
                           static_cast<UINTN>(gFileBuffer.Display.Row - 1));
}

// One text row: the line from the first visible column, padded to the screen's width.
VOID DrawRow(const EditLine *Line, UINTN Row) {
  const UINTN columns = gEditor.Columns;
  PoolPtr<CHAR16> text(AllocateZeroPoolOf<CHAR16>(columns + 1));
  if (!text) return;
  const UINT64 first = gFileBuffer.LowVisible.Column - 1;
  for (UINTN i = 0; i < columns; ++i) {
    UINT64 at = first + i;
    CHAR16 c = Line != nullptr && at < Line->Size ? Line->Text[at] : u' ';
    // A NUL would end the text early; control characters would move the cursor.
    text[i] = c < 32 ? u' ' : c;
  }
  PutTextAt(0, Row - 1, text.Get());
}

// The character under a screen cell, or a blank.
CHAR16 CharAt(UINT64 Row, UINT64 Column) {
  const EditLine *line = LineAtDistance(static_cast<INT64>(Row) - static_cast<INT64>(gFileBuffer.Display.Row));
  // With column 21 as the first visible one, screen column 5 gives index 20 + 5 - 1 = 24.
  const UINT64 at = gFileBuffer.LowVisible.Column - 1 + Column - 1;
  if (line == nullptr || at >= line->Size || line->Text[at] < 32) return u' ';
  return line->Text[at];
}

VOID DrawCell(UINT64 Row, UINT64 Column, UINTN Attribute) {
  CHAR16 cell[2] = {CharAt(Row, Column), 0};
  Out()->SetAttribute(Out(), Attribute);
  PutTextAt(static_cast<UINTN>(Column - 1), static_cast<UINTN>(Row - 1), cell);
}

// Redraws the cell of the last drawn position plainly, then the new one inverted. In this order a
// pointer that has not moved still ends up inverted. DrawCell leaves its attribute set, so the old
// one is restored at the end.
VOID DrawMouse() {
  if (!gEditor.MouseSupported) return;
  const ScreenPosition &now = gFileBuffer.Mouse;
  const ScreenPosition &before = gEditor.LastDrawn.Mouse;
  if (!gEditor.MouseMoved && now.Row == before.Row && now.Column == before.Column) return;
  const UINTN attribute = static_cast<UINTN>(Out()->Mode->Attribute);
  DrawCell(before.Row, before.Column, attribute);
  DrawCell(now.Row, now.Column, InverseAttribute(attribute));
  Out()->SetAttribute(Out(), attribute);
  gEditor.MouseMoved = FALSE;
}

BOOLEAN NameChanged() {
  const CHAR16 *before = gEditor.LastDrawnName;
  const CHAR16 *now = gFileBuffer.FileName;
  // Two nulls count as unchanged, one null as changed.
  if (before == nullptr || now == nullptr) return before != now;
  return StrCmp(before, now) != 0;
}

}  // namespace

// Keeps the place in the file, the place on the screen and the first visible line and column in
// step. Each axis settles the screen position first and derives the window from it. Line must
// exist, as CurrentLine is switched only when the lookup finds it.
VOID MoveCursorTo(UINT64 Line, UINT64 Column) {
  FileBuffer &fb = gFileBuffer;
  const UINT64 textRows = gEditor.Rows - 2;
  const UINT64 oldLine = fb.File.Line;
  const UINT64 firstVisible = fb.LowVisible.Line;
  if (Line < firstVisible) {
    if (Line + 1 < fb.Display.Row) fb.Display.Row = Line + 1;
  } else if (Line <= firstVisible + textRows - 1) {
    fb.Display.Row = fb.Display.Row + Line - oldLine;
  }
  fb.File.Line = Line;
  // Text starts on row 2, hence the 2. Below the window the row was left alone, so a step down
  // from the bottom row scrolls by one line.
  fb.LowVisible.Line = Line - fb.Display.Row + 2;

  const UINT64 columns = gEditor.Columns;
  const UINT64 oldColumn = fb.File.Column;
  const UINT64 firstColumn = fb.LowVisible.Column;
  if (Column < firstColumn) {
    if (Column < fb.Display.Column) fb.Display.Column = Column;
  } else if (Column > firstColumn + columns - 1) {
    // Puts the cursor at the right edge: column 100 on an 80-column screen makes column 21 the
    // first visible one.
    fb.Display.Column = columns;
  } else {
    fb.Display.Column = fb.Display.Column + Column - oldColumn;
  }
  fb.File.Column = Column;
  fb.LowVisible.Column = Column - fb.Display.Column + 1;

  EditLine *line = LineAtDistance(static_cast<INT64>(Line) - static_cast<INT64>(oldLine));
  if (line != nullptr) fb.CurrentLine = line;
}

// Call it after Redraw, which compares the buffer with this snapshot. The name is kept as a
// separate copy so that NameChanged can compare its text.
VOID TakeLastDrawn() {
  FreePool(gEditor.LastDrawnName);
  gEditor.LastDrawn = gFileBuffer;
  gEditor.LastDrawnName = StrDuplicate(gFileBuffer.FileName);
}

// Repaints only what is flagged or differs from the snapshot: title bar, status bar, then one row,
// all text rows or just the mouse cells. The flags are cleared at the very end, so a failed draw
// leaves them set for the next call.
EFI_STATUS Redraw() {
  gBS->Stall(50);
  FileBuffer &fb = gFileBuffer;
  const FileBuffer &last = gEditor.LastDrawn;
  const BOOLEAN full = gEditor.RedrawScreen;
  if (full || NameChanged() || fb.FileType != last.FileType || fb.Modified != last.Modified ||
      fb.ReadOnly != last.ReadOnly) {
    RefreshTitleBar(fb.FileName, fb.FileType, fb.ReadOnly, fb.Modified, gEditor.Columns, gEditor.Rows, 0, 0);
  }
  if (full || fb.File.Line != last.File.Line || fb.File.Column != last.File.Column || fb.Insert != last.Insert)
    StatusBarWantRefresh();
  if (StatusBarWantsRefresh())
    RefreshStatusBar(gEditor.Rows, gEditor.Columns, fb.File.Line, fb.File.Column, fb.Insert);
  if (full) PutCursorBack();

  // A shifted window changes what the rows show, so it forces all of them even when only the
  // current one is flagged.
  const BOOLEAN moved = fb.LowVisible.Line != last.LowVisible.Line || fb.LowVisible.Column != last.LowVisible.Column;
  if (!full && !gEditor.RedrawAllRows && !gEditor.RedrawCurrentRow && !moved) {
    DrawMouse();
    PutCursorBack();
    return EFI_SUCCESS;
  }
  Out()->EnableCursor(Out(), FALSE);
  if (!full && !gEditor.RedrawAllRows && !moved) {
    DrawRow(fb.CurrentLine, static_cast<UINTN>(fb.Display.Row));
  } else {
    const EditLine *line =
        LineAtDistance(static_cast<INT64>(fb.LowVisible.Line) - static_cast<INT64>(fb.File.Line));
    if (line == nullptr) {
      Out()->EnableCursor(Out(), TRUE);
      return EFI_LOAD_ERROR;
    }
    LineList lines = Lines();
    for (UINTN row = 2; row <= gEditor.Rows - 1; ++row) {
      DrawRow(line, row);
      // After the last line DrawRow gets null and blanks the remaining text rows.
      if (line != nullptr) line = lines.Next(*const_cast<EditLine *>(line));
    }
  }
  // Drawing rows can wipe the highlight, so DrawMouse must run in full even if the pointer stayed
  // put.
  gEditor.MouseMoved = TRUE;
  DrawMouse();
  PutCursorBack();
  gEditor.RedrawScreen = gEditor.RedrawAllRows = gEditor.RedrawCurrentRow = FALSE;
  Out()->EnableCursor(Out(), TRUE);
  return EFI_SUCCESS;
}

// Turns pointer travel into whole cells and, with the left button down, moves the text cursor
// there. Needs gEditor.Mouse to be set.
VOID ApplyMouse(const EFI_SIMPLE_POINTER_STATE &State) {
  FileBuffer &fb = gFileBuffer;
  const EFI_SIMPLE_POINTER_MODE *mode = gEditor.Mouse->Mode;
  INT64 columnStep = 0, rowStep = 0;
  // A resolution of 0 is an axis the device does not have.
  if (State.RelativeMovementX != 0 && mode != nullptr && mode->ResolutionX != 0) {
    gEditor.MouseAccumulatorX += State.RelativeMovementX;
    const INT64 product = static_cast<INT64>(gEditor.MouseAccumulatorX) * static_cast<INT64>(gEditor.Columns);
    // ResolutionX * 50 counts of travel cross the whole width. With a resolution of 8 and 80
    // columns, 7 counts give 560 / 400 = 1 column; the remainder of 160 is kept as 160 / 80 = 2
    // counts, so slow movement adds up.
    const INT64 unit = static_cast<INT64>(mode->ResolutionX) * 50;
    columnStep = product / unit;
    gEditor.MouseAccumulatorX = static_cast<INT32>((product - columnStep * unit) / static_cast<INT64>(gEditor.Columns));
  }
  if (State.RelativeMovementY != 0 && mode != nullptr && mode->ResolutionY != 0) {
    gEditor.MouseAccumulatorY += State.RelativeMovementY;
    const INT64 product = static_cast<INT64>(gEditor.MouseAccumulatorY) * static_cast<INT64>(gEditor.Rows);
    const INT64 unit = static_cast<INT64>(mode->ResolutionY) * 50;
    rowStep = product / unit;
    gEditor.MouseAccumulatorY = static_cast<INT32>((product - rowStep * unit) / static_cast<INT64>(gEditor.Rows));
  }
  INT64 column = static_cast<INT64>(fb.Mouse.Column) + columnStep;
  INT64 row = static_cast<INT64>(fb.Mouse.Row) + rowStep;
  const INT64 columns = static_cast<INT64>(gEditor.Columns), lastRow = static_cast<INT64>(gEditor.Rows) - 1;
  column = column < 1 ? 1 : column > columns ? columns : column;
  row = row < 2 ? 2 : row > lastRow ? lastRow : row;
  fb.Mouse.Column = static_cast<UINT64>(column);
  fb.Mouse.Row = static_cast<UINT64>(row);
  if (!State.LeftButton) return;
  UINT64 line = fb.File.Line + fb.Mouse.Row - fb.Display.Row;
  if (line > fb.LineCount) line = fb.LineCount;
  const EditLine *target = LineAtDistance(static_cast<INT64>(line) - static_cast<INT64>(fb.File.Line));
  if (target == nullptr) return;
  UINT64 at = fb.LowVisible.Column + fb.Mouse.Column - 1;
  if (at > target->Size + 1) at = target->Size + 1;
  MoveCursorTo(line, at);
  // The click may have been beyond the text, so the pointer is put where the cursor really landed.
  fb.Mouse = fb.Display;
}
