// What each key does: moving, typing, deleting and splitting lines.
#include "base/memory.h"
#include "editors/widgets.h"
#include "main_editor.h"

namespace {

enum : UINT16 {
  ScanUp = 1,
  ScanDown = 2,
  ScanRight = 3,
  ScanLeft = 4,
  ScanHome = 5,
  ScanEnd = 6,
  ScanInsert = 7,
  ScanDelete = 8,
  ScanPageUp = 9,
  ScanPageDown = 10,
  ScanF1 = 0x0B,
  ScanF12 = 0x16,
};

UINT64 Min(UINT64 A, UINT64 B) { return A < B ? A : B; }

EditLine *Next(EditLine *Line) { return Lines().Next(*Line); }
EditLine *Previous(EditLine *Line) { return Lines().Previous(*Line); }

VOID ReadOnlyRefused() { SetStatusText(u"Read Only File Can Not Be Modified"); }

// Distance is negative for going up, and nothing happens when no line lies that far away. The
// column is kept but limited to one past the target's last character: from column 20, a line of 5
// characters gives column 6.
VOID MoveByLines(INT64 Distance) {
  const EditLine *line = LineAtDistance(Distance);
  if (line == nullptr) return;
  const UINT64 target = static_cast<UINT64>(static_cast<INT64>(gFileBuffer.File.Line) + Distance);
  MoveCursorTo(target, Min(gFileBuffer.File.Column, line->Size + 1));
}

// Column Size + 1, just after the last character, is a legal cursor position. On a 5-character
// line the cursor goes from 5 to 6 and only then to column 1 of the next line.
VOID MoveRight() {
  EditLine *line = gFileBuffer.CurrentLine;
  if (gFileBuffer.File.Column <= line->Size) {
    MoveCursorTo(gFileBuffer.File.Line, gFileBuffer.File.Column + 1);
  } else if (Next(line) != nullptr) {
    MoveCursorTo(gFileBuffer.File.Line + 1, 1);
  }
}

VOID MoveLeft() {
  EditLine *line = gFileBuffer.CurrentLine;
  if (gFileBuffer.File.Column > 1) {
    MoveCursorTo(gFileBuffer.File.Line, gFileBuffer.File.Column - 1);
  } else if (EditLine *above = Previous(line)) {
    MoveCursorTo(gFileBuffer.File.Line - 1, above->Size + 1);
  }
}

// Takes Next (the record after Line) out of the list once Line holds its text.
EFI_STATUS JoinLines(EditLine *Line, EditLine *Following) {
  // The text is joined before the record goes, so on failure the list and LineCount are as they
  // were.
  EFI_STATUS status = JoinWithNextLine(Line, Following);
  if (EFI_ERROR(status)) return status;
  // Following has a line before it, so FirstLine needs no update. It must not be CurrentLine,
  // which would be left pointing at a freed record.
  LineList::Remove(*Following);
  FreeLine(Following);
  --gFileBuffer.LineCount;
  gEditor.RedrawAllRows = TRUE;
  gFileBuffer.Modified = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS DeleteKey() {
  if (gFileBuffer.ReadOnly) return ReadOnlyRefused(), EFI_SUCCESS;
  EditLine *line = gFileBuffer.CurrentLine;
  if (gFileBuffer.File.Column <= line->Size) {
    DeleteCharAt(line, gFileBuffer.File.Column);
    gEditor.RedrawCurrentRow = TRUE;
    gFileBuffer.Modified = TRUE;
    return EFI_SUCCESS;
  }
  // Past the last character the next line is pulled up instead; on the last line the key does
  // nothing.
  EditLine *following = Next(line);
  return following != nullptr ? JoinLines(line, following) : EFI_SUCCESS;
}

EFI_STATUS Backspace() {
  EditLine *line = gFileBuffer.CurrentLine;
  if (gFileBuffer.File.Column > 1) {
    DeleteCharAt(line, gFileBuffer.File.Column - 1);
    MoveCursorTo(gFileBuffer.File.Line, gFileBuffer.File.Column - 1);
    gEditor.RedrawCurrentRow = TRUE;
    gFileBuffer.Modified = TRUE;
    return EFI_SUCCESS;
  }
  EditLine *above = Previous(line);
  if (above == nullptr) return EFI_SUCCESS;
  // This also switches CurrentLine to the line above, so it has to come before JoinLines frees
  // line. The column comes from the size before the join, which puts the cursor at the seam.
  MoveCursorTo(gFileBuffer.File.Line - 1, above->Size + 1);
  return JoinLines(above, line);
}

// With the cursor at column 3 of "hello", at is 2: the line keeps "he" and the new record gets
// "llo". The new record is made before the line is cut, so a failed allocation changes nothing.
EFI_STATUS SplitLine() {
  EditLine *line = gFileBuffer.CurrentLine;
  const UINT64 at = gFileBuffer.File.Column - 1;
  EditLine *rest = NewLine(line->Text + at, line->Size - at, LineEndNone);
  if (rest == nullptr) return EFI_OUT_OF_RESOURCES;
  line->Size = at;
  line->Text[at] = 0;
  Lines().InsertAfter(*line, *rest);
  ++gFileBuffer.LineCount;
  // Has to follow InsertAfter, as MoveCursorTo looks the new current line up in the list.
  MoveCursorTo(gFileBuffer.File.Line + 1, 1);
  gFileBuffer.Modified = TRUE;
  gEditor.RedrawAllRows = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS TypeChar(CHAR16 Char) {
  EditLine *line = gFileBuffer.CurrentLine;
  const UINT64 at = gFileBuffer.File.Column - 1;
  // At the end of a line overwrite mode has nothing to replace, so it appends too. Typing X at
  // column 2 of "abc" gives "aXbc" when inserting and "aXc" when overwriting.
  if (gFileBuffer.Insert || at >= line->Size) {
    // A character the line has no room for is dropped.
    if (line->Size == line->Capacity && !GrowLine(line, line->Capacity + 8)) return EFI_SUCCESS;
    CopyMem(line->Text + at + 1, line->Text + at, (line->Size - at) * sizeof(CHAR16));
    line->Text[at] = Char;
    ++line->Size;
    line->Text[line->Size] = 0;
  } else {
    line->Text[at] = Char;
  }
  MoveCursorTo(gFileBuffer.File.Line, gFileBuffer.File.Column + 1);
  gEditor.RedrawCurrentRow = TRUE;
  gFileBuffer.Modified = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS CharacterKey(CHAR16 Char) {
  // Backspace, SplitLine and TypeChar do not check ReadOnly themselves; they rely on this test.
  if (gFileBuffer.ReadOnly) return ReadOnlyRefused(), EFI_SUCCESS;
  if (Char == 0 || Char == u'\t') return EFI_SUCCESS;
  if (Char == 8) return Backspace();
  if (Char == u'\n' || Char == u'\r') return SplitLine();
  if (Char >= 32 && Char <= 127) return TypeChar(Char);
  SetStatusText(u"Unknown Command");
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS HandleKey(const EFI_INPUT_KEY &Key) {
  FileBuffer &fb = gFileBuffer;
  const UINT64 textRows = gEditor.Rows - 2;
  switch (Key.ScanCode) {
    case 0: return CharacterKey(Key.UnicodeChar);
    case ScanUp: MoveByLines(-1); return EFI_SUCCESS;
    case ScanDown: MoveByLines(1); return EFI_SUCCESS;
    case ScanRight: MoveRight(); return EFI_SUCCESS;
    case ScanLeft: MoveLeft(); return EFI_SUCCESS;
    case ScanHome: MoveCursorTo(fb.File.Line, 1); return EFI_SUCCESS;
    case ScanEnd: MoveCursorTo(fb.File.Line, fb.CurrentLine->Size + 1); return EFI_SUCCESS;
    case ScanInsert: fb.Insert = !fb.Insert; return EFI_SUCCESS;
    case ScanDelete: return DeleteKey();
    case ScanPageUp: {
      const UINT64 distance = Min(textRows, fb.File.Line - 1);
      if (distance > 0) MoveByLines(-static_cast<INT64>(distance));
      return EFI_SUCCESS;
    }
    case ScanPageDown: {
      const UINT64 distance = fb.File.Line + textRows > fb.LineCount ? fb.LineCount - fb.File.Line : textRows;
      if (distance > 0) MoveByLines(static_cast<INT64>(distance));
      return EFI_SUCCESS;
    }
    default: break;
  }
  // The function keys have consecutive scan codes, so one range test covers them.
  if (Key.ScanCode >= ScanF1 && Key.ScanCode <= ScanF12) return DispatchFunctionKey(Key);
  SetStatusText(u"Unknown Command");
  return EFI_SUCCESS;
}
