// The screen: the cursor and window rules and the drawing of the title, the hex rows and
// the status bar.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"
#include "hex_editor.h"

namespace {

// Keeps the cursor and window consistent and paints the editor from gHex. HexMoveCursor sets the
// position, the screen row and the first visible line together, and HexRedraw later reads them to
// draw the title, rows and status bar and to place the hardware cursor. DrawRow builds each row as
// one string and then repaints its selected bytes in the inverse colour. Column positions in
// HexRedraw must match ByteColumn.
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out() { return gST->ConOut; }

// Byte 15 has its digits in columns 55 and 56, so two blanks separate them from the characters.
constexpr UINTN CharColumn = 59;
constexpr UINTN RowWidth = CharColumn + HexLineBytes;

CHAR16 HexDigit(UINT8 Value) { return static_cast<CHAR16>(Value < 10 ? u'0' + Value : u'A' + Value - 10); }

// Screen column (from 0) of byte Index (from 0) of a row.
UINTN ByteColumn(UINT64 Index) { return static_cast<UINTN>(9 + 3 * Index + (Index >= 8 ? 1 : 0)); }

BOOLEAN Selected(UINT64 Offset) {
  // Offset counts from 0 and the selection from 1, with both ends included. Nothing is selected
  // until both ends are set.
  return gHex.SelectStart != 0 && gHex.SelectEnd != 0 && Offset + 1 >= gHex.SelectStart && Offset + 1 <= gHex.SelectEnd;
}

// Writes Count cells of Text at (Column, Row) in Attribute.
VOID PutCells(UINTN Column, UINTN Row, const CHAR16 *Text, UINTN Count, UINTN Attribute) {
  // Text may be a slice of a longer row, so it is copied and terminated. Count must not exceed
  // RowWidth.
  CHAR16 cells[RowWidth + 1];
  for (UINTN i = 0; i < Count; ++i) cells[i] = Text[i];
  cells[Count] = 0;
  Out()->SetAttribute(Out(), Attribute);
  PutTextAt(Column, Row, cells);
}

// One hex row of Line (0 for a row below the last line) on screen Row (from 1).
VOID DrawRow(UINT64 Line, UINTN Row) {
  const UINTN attribute = gHexEditor.SavedAttribute;
  CHAR16 text[RowWidth + 1];
  for (UINTN i = 0; i < RowWidth; ++i) text[i] = u' ';
  text[RowWidth] = 0;
  if (Line == 0) {
    ClearScreenRow(Row, gHexEditor.Columns, gHexEditor.Rows);
    return;
  }
  const UINT64 first = (Line - 1) * HexLineBytes;
  const UINT64 length = HexLineLength(Line);
  UINT64 value = first;
  for (INTN i = 7; i >= 0; --i) {
    text[i] = HexDigit(static_cast<UINT8>(value & 0xF));
    value >>= 4;
    if (value == 0) {
      for (INTN j = i - 1; j >= 0; --j) text[j] = u' ';
      break;
    }
  }
  for (UINT64 i = 0; i < length; ++i) {
    const UINT8 byte = gHex.Data[first + i];
    text[ByteColumn(i)] = HexDigit(byte >> 4);
    text[ByteColumn(i) + 1] = HexDigit(byte & 0xF);
    // Control characters would act on the console instead of being shown, so a dot stands in for
    // them.
    text[CharColumn + i] = byte < 0x20 ? u'.' : static_cast<CHAR16>(byte);
  }
  const UINTN row = Row - 1;
  ClearScreenRow(Row, gHexEditor.Columns, gHexEditor.Rows);
  PutCells(0, row, text, RowWidth, attribute);
  // The selected bytes again in the selection colour, each with the blank after it but
  // the last one.
  const UINTN inverse = InverseAttribute(attribute);
  for (UINT64 i = 0; i < length; ++i) {
    if (!Selected(first + i)) continue;
    const BOOLEAN more = i + 1 < length && Selected(first + i + 1);
    // A blank is coloured when the next byte is selected too: 3 cells as a rule, 4 across the gap
    // after the eighth byte, 2 for the last byte.
    PutCells(ByteColumn(i), row, text + ByteColumn(i), more ? ByteColumn(i + 1) - ByteColumn(i) : 2, inverse);
  }
  Out()->SetAttribute(Out(), attribute);
}

}  // namespace

VOID HexMoveCursor(UINT64 Line, UINT64 Byte, BOOLEAN SecondDigit) {
  const UINT64 textRows = gHexEditor.Rows - 2;
  const UINT64 oldLine = gHex.Line;
  const UINT64 firstVisible = gHex.LowVisible;
  if (Line < firstVisible) {
    if (Line + 1 < gHex.DisplayRow) gHex.DisplayRow = Line + 1;
  } else if (Line <= firstVisible + textRows - 1) {
    // Inside the window the row moves by as much as the line, which leaves LowVisible unchanged. A
    // move up wraps in Line - oldLine and the sum wraps back.
    gHex.DisplayRow = gHex.DisplayRow + Line - oldLine;
  }
  gHex.Line = Line;
  // Screen row 2 shows the first visible line. A target below the window keeps its screen row, so
  // the text scrolls up to it.
  gHex.LowVisible = Line - gHex.DisplayRow + 2;
  gHex.Byte = Byte;
  gHex.HighNibble = !SecondDigit;
}

EFI_STATUS HexRedraw() {
  gBS->Stall(50);
  HexEditor &ed = gHexEditor;
  Out()->EnableCursor(Out(), FALSE);
  // The title is repainted only when something it shows has changed or a full redraw was asked
  // for; the rows are drawn each time.
  if (ed.RedrawScreen || ed.LastModified != gHex.Modified || ed.LastReadOnly != gHex.ReadOnly ||
      ed.LastKind != gHex.Kind) {
    const CHAR16 *name = gHex.Kind == HexKindFile ? gHex.FileName : gHex.Kind == HexKindDisk ? gHex.DiskName : nullptr;
    RefreshTitleBar(name, gHex.Kind, gHex.ReadOnly, gHex.Modified, ed.Columns, ed.Rows, gHex.FirstBlock,
                    gHex.BlockCount);
    ed.LastModified = gHex.Modified;
    ed.LastReadOnly = gHex.ReadOnly;
    ed.LastKind = gHex.Kind;
  }
  const UINT64 count = HexLineCount();
  for (UINTN row = 2; row + 1 <= ed.Rows; ++row) {
    const UINT64 line = gHex.LowVisible + row - 2;
    // Rows past the last line are passed as 0, which clears old text there.
    DrawRow(line <= count ? line : 0, row);
  }
  RefreshStatusBar(ed.Rows, ed.Columns, NoPosition, NoPosition, FALSE);
  ed.RedrawScreen = FALSE;
  // Counts from 1: byte 1 gives 10 and byte 9 gives 35, which are ByteColumn's 9 and 34 plus one.
  // The second digit is one further right.
  UINT64 column = 3 * gHex.Byte + 7 + (gHex.Byte > 8 ? 1 : 0) + (gHex.HighNibble ? 0 : 1);
  Out()->SetCursorPosition(Out(), static_cast<UINTN>(column - 1), static_cast<UINTN>(gHex.DisplayRow - 1));
  Out()->EnableCursor(Out(), TRUE);
  return EFI_SUCCESS;
}
