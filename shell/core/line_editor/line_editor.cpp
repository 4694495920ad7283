// The console line editor: keys, display and the read loop.
#include "shell/line_editor.h"

#include "base/globals.h"
#include "base/memory.h"
#include "base/string.h"
#include "line_session.h"
#include "shell/console_files.h"
#include "shell/console_logger.h"
#include "shell/shell_info.h"

// Limit counts the terminating NUL, hence maxLength_ is one less. The cursor position at this
// moment becomes cell 0 of the line, so the prompt must already be printed.
LineSession::LineSession(CHAR16 *Buffer, UINTN Limit, UINTN Columns, UINTN Rows)
    : line_(Buffer), maxLength_(Limit - 1), columns_(Columns), rows_(Rows), out_(gST->ConOut),
      historyPosition_(&gShellInfo.History) {
  ZeroMem(line_, Limit * sizeof(CHAR16));
  startColumn_ = out_->Mode->CursorColumn;
  startRow_ = out_->Mode->CursorRow;
}

// Every return from ReadConsoleLine passes here, so a match list still held by a completion run is
// freed.
LineSession::~LineSession() { EndCompletion(); }

VOID LineSession::WriteText(const CHAR16 *Text, UINTN Count) {
  // OutputString needs a NUL-terminated string, but the text is a slice of the line, so it goes
  // out through this buffer: 300 characters become pieces of 128, 128 and 44.
  CHAR16 piece[129];
  while (Count > 0) {
    UINTN n = Count < 128 ? Count : 128;
    CopyMem(piece, Text, n * sizeof(CHAR16));
    piece[n] = 0;
    out_->OutputString(out_, piece);
    Text += n;
    Count -= n;
  }
}

VOID LineSession::PlaceAt(UINTN Index) {
  // The line is one run of cells that wraps at the screen width. With 80 columns and a start
  // column of 7, index 75 is cell 82: one row below the start, column 2.
  INTN position = startColumn_ + static_cast<INTN>(Index);
  INTN row = startRow_ + position / static_cast<INTN>(columns_);
  if (row > static_cast<INTN>(rows_) - 1) row = static_cast<INTN>(rows_) - 1;
  if (row < 0) row = 0;
  UINTN column = static_cast<UINTN>(position) % columns_;
  // A serial console sends every move as an escape sequence: skip the ones that go nowhere.
  if (out_->Mode->CursorColumn == static_cast<INT32>(column) && out_->Mode->CursorRow == static_cast<INT32>(row)) return;
  out_->SetCursorPosition(out_, column, static_cast<UINTN>(row));
}

VOID LineSession::PlaceCursor() { PlaceAt(cursor_); }

// Prints the line from From to its end, blanks the cells of characters that are no longer
// part of it (up to OldLength), and places the cursor. Printing past the bottom row
// scrolls the console, which moves the start of the line up.
VOID LineSession::Redraw(UINTN From, UINTN OldLength) {
  UINTN end = OldLength > length_ ? OldLength : length_;
  if (From < end) {
    PlaceAt(From);
    WriteText(line_ + From, length_ > From ? length_ - From : 0);
    for (UINTN i = length_ > From ? length_ : From; i < end; ++i) out_->OutputString(out_, u" ");
    // This is the row the cursor reached after printing. On 25 rows with the start at row 24,
    // column 7, an end of 73 gives row 25, one past the bottom, so startRow_ drops to 23. Without
    // this, later moves would land a row too low.
    INTN lastRow = startRow_ + (startColumn_ + static_cast<INTN>(end)) / static_cast<INTN>(columns_);
    INTN bottom = static_cast<INTN>(rows_) - 1;
    if (lastRow > bottom) startRow_ -= lastRow - bottom;
  }
  PlaceCursor();
}

VOID LineSession::InsertChar(CHAR16 Char) {
  BOOLEAN insert = gShellInfo.InsertMode;
  // A full line still accepts overwriting inside the text, since that does not lengthen it.
  if (length_ >= maxLength_ && (insert || cursor_ == length_)) return;
  UINTN oldLength = length_;
  if (insert && cursor_ < length_) {
    // The tail moves up one cell before the new character is stored. It overlaps itself, so the
    // copy must cope with overlapping ranges. The old NUL is not moved; it is written again below.
    CopyMem(line_ + cursor_ + 1, line_ + cursor_, (length_ - cursor_) * sizeof(CHAR16));
  }
  if (insert || cursor_ == length_) ++length_;
  line_[cursor_] = Char;
  line_[length_] = 0;
  UINTN from = cursor_++;
  Redraw(from, oldLength);
}

VOID LineSession::DeleteAtCursor() {
  if (cursor_ >= length_) return;
  // The count includes the NUL, so the shortened line stays terminated.
  CopyMem(line_ + cursor_, line_ + cursor_ + 1, (length_ - cursor_) * sizeof(CHAR16));
  --length_;
  Redraw(cursor_, length_ + 1);
}

VOID LineSession::Backspace() {
  if (cursor_ == 0) return;
  --cursor_;
  DeleteAtCursor();
}

VOID LineSession::MoveCursor(UINTN Index) {
  cursor_ = Index > length_ ? length_ : Index;
  PlaceCursor();
}

// Completion and history recall both edit through here. For "cd ef" with Index 3 and Text "efi",
// the line becomes "cd efi" and only the cells from 3 on are redrawn; a shorter result has its
// leftover cells blanked through oldLength.
VOID LineSession::ReplaceFrom(UINTN Index, const CHAR16 *Text) {
  if (Index > length_) Index = length_;
  UINTN oldLength = length_;
  UINTN length = Index;
  for (const CHAR16 *c = Text; *c != 0 && length < maxLength_; ++c) line_[length++] = *c;
  for (UINTN i = length; i < oldLength; ++i) line_[i] = 0;
  line_[length] = 0;
  length_ = length;
  cursor_ = length;
  Redraw(Index, oldLength);
}

VOID LineSession::Clear() { ReplaceFrom(0, u""); }

VOID LineSession::FinishLine() {
  // The cursor may stand inside the text, and a line break printed there would let later output
  // overwrite the rows below it.
  cursor_ = length_;
  PlaceCursor();
  out_->OutputString(out_, u"\r\n");
}

namespace {

EFI_STATUS WaitForKey(EFI_INPUT_KEY *Key) {
  for (;;) {
    UINTN index = 0;
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
    EFI_STATUS status = gST->ConIn->ReadKeyStroke(gST->ConIn, Key);
    // The event can fire without a complete key to read, so EFI_NOT_READY means wait again.
    if (status != EFI_NOT_READY) return status;
    // A file standing in for the console has no more keys: nothing will come.
    if (AsFileBackedTextIn(gST->ConIn) != nullptr) return EFI_END_OF_FILE;
  }
}

enum class KeyResult { Continue, LineDone, LineDropped };

KeyResult HandleScanCode(LineSession &Line, UINT16 ScanCode) {
  switch (ScanCode) {
    case SCAN_UP: Line.HistoryUp(); break;
    case SCAN_DOWN: Line.HistoryDown(); break;
    case SCAN_RIGHT: Line.MoveCursor(Line.Cursor() + 1); break;
    case SCAN_LEFT:
      // The index is unsigned: 0 - 1 would wrap and MoveCursor would clamp it to the end of the
      // line.
      if (Line.Cursor() > 0) Line.MoveCursor(Line.Cursor() - 1);
      break;
    case SCAN_HOME: Line.MoveCursor(0); break;
    case SCAN_END: Line.MoveCursor(Line.Length()); break;
    case SCAN_INSERT: gShellInfo.InsertMode = !gShellInfo.InsertMode; break;
    case SCAN_DELETE: Line.DeleteAtCursor(); break;
    case SCAN_F7:
      // The listing has scrolled the line away from its recorded start, so the read ends with an
      // empty line instead of editing on.
      Line.ListHistory();
      return KeyResult::LineDropped;
    case SCAN_ESC: Line.Clear(); break;
    default: break;
  }
  return KeyResult::Continue;
}

KeyResult HandleChar(LineSession &Line, CHAR16 Char) {
  switch (Char) {
    case CHAR_BACKSPACE: Line.Backspace(); break;
    case CHAR_TAB: Line.CompleteFileName(); break;
    case CHAR_CARRIAGE_RETURN:
      Line.FinishLine();
      return KeyResult::LineDone;
    default:
      // Control characters without a case above, such as line feed, are ignored.
      if (Char >= 0x20) Line.InsertChar(Char);
      break;
  }
  return KeyResult::Continue;
}

}  // namespace

EFI_STATUS EFIAPI ReadConsoleLine(EFI_FILE_PROTOCOL *, UINTN *BufferSize, VOID *Buffer) {
  if (BufferSize == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  // Four bytes hold one character and its NUL, the smallest useful line.
  if (*BufferSize < 4) {
    *BufferSize = 4;
    return EFI_BUFFER_TOO_SMALL;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  UINTN columns = 80;
  UINTN rows = 25;
  out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows);
  // PlaceAt divides by the column count, and the limit below needs at least one row besides the
  // last.
  if (columns == 0) columns = 80;
  if (rows < 2) rows = 2;
  UINTN startColumn = static_cast<UINTN>(out->Mode->CursorColumn);
  UINTN screen = columns * (rows - 1);
  // The line with its prompt must fit in one row less than the screen, so its start cannot scroll
  // off the top. For 80 by 25 and column 7 this is 1920 - 7 = 1913, NUL included. A limit of 1
  // allows no characters.
  UINTN limit = screen > startColumn ? screen - startColumn : 1;
  if (limit > *BufferSize / sizeof(CHAR16)) limit = *BufferSize / sizeof(CHAR16);

  LineSession line(static_cast<CHAR16 *>(Buffer), limit, columns, rows);
  for (;;) {
    EFI_INPUT_KEY key{};
    EFI_STATUS status = WaitForKey(&key);
    if (status == EFI_END_OF_FILE) {
      // Input from a file that has ended: what was read so far is the (last) line.
      *BufferSize = line.Length() * sizeof(CHAR16);
      return EFI_SUCCESS;
    }
    if (EFI_ERROR(status)) {
      ZeroMem(Buffer, limit * sizeof(CHAR16));
      *BufferSize = 0;
      return status;
    }
    // Page Up and Page Down scroll the console logger's history; any other key first
    // brings the live screen back.
    if (key.UnicodeChar == 0 && (key.ScanCode == SCAN_PAGE_UP || key.ScanCode == SCAN_PAGE_DOWN)) {
      // This path skips EndCompletion, so paging does not break a run of Tabs.
      ScrollLoggerView(key.ScanCode == SCAN_PAGE_UP);
      continue;
    }
    ReturnLoggerToLive();
    // The match list lives only between consecutive Tabs; any edit would make its replacement
    // start stale.
    if (key.UnicodeChar != CHAR_TAB) line.EndCompletion();

    KeyResult result = key.UnicodeChar == 0 ? HandleScanCode(line, key.ScanCode) : HandleChar(line, key.UnicodeChar);
    if (result == KeyResult::LineDropped) {
      ZeroMem(Buffer, limit * sizeof(CHAR16));
      *BufferSize = 0;
      return EFI_SUCCESS;
    }
    if (result == KeyResult::LineDone) {
      // Only Enter adds to the history. The size returned leaves out the NUL: "dir" gives 6.
      line.RememberLine();
      *BufferSize = line.Length() * sizeof(CHAR16);
      return EFI_SUCCESS;
    }
  }
}
