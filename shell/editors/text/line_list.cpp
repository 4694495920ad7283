// The line records and the operations on them.
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"

// Makes, links, resizes, joins and frees line records, with gFileBuffer as the state they share.
// NewLine builds a record on its own and AppendLine makes it part of the buffer, keeping LineCount
// and FirstLine in step. The list head must exist before lines are appended or walked. Each text
// has room for one character beyond Capacity, the terminator.
FileBuffer gFileBuffer;

EditLine *NewLine(const CHAR16 *Text, UINT64 Count, UINT32 End) {
  PoolPtr<EditLine> line(AllocateZeroPoolOf<EditLine>());
  if (!line) return nullptr;
  line->Text = AllocateZeroPoolOf<CHAR16>(Count + 1);
  // On this return the PoolPtr frees the record; Release at the end passes it to the caller.
  if (line->Text == nullptr) return nullptr;
  if (Count > 0 && Text != nullptr) CopyMem(line->Text, Text, Count * sizeof(CHAR16));
  line->Tag = EditLineTag;
  line->Size = line->Capacity = Count;
  line->End = End;
  InitializeListHead(&line->Link);
  return line.Release();
}

VOID FreeLine(EditLine *Line) {
  if (Line == nullptr) return;
  FreePool(Line->Text);
  FreePool(Line);
}

VOID AppendLine(EditLine *Line) {
  Lines().InsertTail(*Line);
  ++gFileBuffer.LineCount;
  if (gFileBuffer.FirstLine == nullptr) gFileBuffer.FirstLine = Line;
}

EditLine *AppendNewLine() {
  EditLine *line = NewLine(nullptr, 0, LineEndNone);
  if (line != nullptr) AppendLine(line);
  return line;
}

VOID FreeAllLines() {
  if (gFileBuffer.ListHead != nullptr) {
    for (EditLine &line : Lines()) {
      LineList::Remove(line);
      FreeLine(&line);
    }
  }
  // These pointed at freed records. ListHead stays, so new lines can be appended at once.
  gFileBuffer.FirstLine = nullptr;
  gFileBuffer.CurrentLine = nullptr;
  gFileBuffer.LineCount = 0;
}

BOOLEAN GrowLine(EditLine *Line, UINT64 Capacity) {
  if (Capacity <= Line->Capacity) return TRUE;
  // Sizes are in bytes and include the terminator: growing from 10 to 20 characters passes 22 and
  // 42.
  CHAR16 *text = static_cast<CHAR16 *>(
      ReallocatePool((Line->Capacity + 1) * sizeof(CHAR16), (Capacity + 1) * sizeof(CHAR16), Line->Text));
  if (text == nullptr) return FALSE;
  Line->Text = text;
  Line->Capacity = Capacity;
  return TRUE;
}

EFI_STATUS JoinWithNextLine(EditLine *Line, EditLine *Next) {
  UINT64 size = Line->Size + Next->Size;
  CHAR16 *text = AllocateZeroPoolOf<CHAR16>(size + 1);
  if (text == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyMem(text, Line->Text, Line->Size * sizeof(CHAR16));
  CopyMem(text + Line->Size, Next->Text, Next->Size * sizeof(CHAR16));
  FreePool(Line->Text);
  Line->Text = text;
  Line->Size = Line->Capacity = size;
  FreePool(Next->Text);
  // The caller still frees the record, so it must no longer point at the freed text.
  Next->Text = nullptr;
  Next->Size = Next->Capacity = 0;
  return EFI_SUCCESS;
}

VOID DeleteCharAt(EditLine *Line, UINT64 Column) {
  if (Column == 0 || Column > Line->Size) return;
  // Column counts from 1 and names the character to remove: column 2 of "abcd" moves "cd" to index
  // 1, and the new terminator makes it "acd".
  CopyMem(Line->Text + Column - 1, Line->Text + Column, (Line->Size - Column) * sizeof(CHAR16));
  --Line->Size;
  Line->Text[Line->Size] = 0;
}

EditLine *LineAtDistance(INT64 Distance) {
  EditLine *line = gFileBuffer.CurrentLine;
  LineList lines = Lines();
  // Going past either end of the list gives null; a distance of 0 gives the current line.
  for (; line != nullptr && Distance > 0; --Distance) line = lines.Next(*line);
  for (; line != nullptr && Distance < 0; ++Distance) line = lines.Previous(*line);
  return line;
}

VOID ToggleFileType() {
  if (gFileBuffer.ReadOnly) {
    SetStatusText(u"Read Only File Can Not Be Modified");
    return;
  }
  // The text itself is not converted: the type decides how a later save encodes it.
  gFileBuffer.FileType = gFileBuffer.FileType == FileTypeUnicode ? FileTypeAscii : FileTypeUnicode;
  gFileBuffer.Modified = TRUE;
}
