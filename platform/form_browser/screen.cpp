/*
 * Puts text, filled rows and centred boxes on the console and waits for keys. FillRow and DrawBox
 * build each row in pool memory and hand it to PutAt, which sets the attribute and cursor before
 * it writes. When memory is short, a drawing call returns without reporting it.
 */
#include "screen.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/string.h"

namespace browser {

VOID PutAt(UINTN Column, UINTN Row, UINTN Width, UINTN Attribute, const CHAR16 *Text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  const UINTN length = Text ? StrLen(Text) : 0;
  const UINTN cells = Width ? Width : length;
  PoolPtr<CHAR16> row(static_cast<CHAR16 *>(AllocatePool((cells + 1) * sizeof(CHAR16))));
  if (!row) return;
  for (UINTN i = 0; i < cells; ++i) row[i] = i < length ? Text[i] : u' ';
  row[cells] = 0;
  out->SetAttribute(out, Attribute);
  out->SetCursorPosition(out, Column, Row);
  out->OutputString(out, row.Get());
}

VOID FillRow(UINTN Column, UINTN Row, UINTN Width, UINTN Attribute, CHAR16 Char) {
  PoolPtr<CHAR16> row(static_cast<CHAR16 *>(AllocatePool((Width + 1) * sizeof(CHAR16))));
  if (!row) return;
  for (UINTN i = 0; i < Width; ++i) row[i] = Char;
  row[Width] = 0;
  // The row already has its full length, so width 0 passes it on unchanged.
  PutAt(Column, Row, 0, Attribute, row.Get());
}

VOID DrawBox(const Area &Where, const CHAR16 *const *Lines, UINTN Count, UINTN Highlight) {
  // Smaller areas would make the unsigned subtractions below wrap or leave no room for text.
  if (Where.Columns < 6 || Where.Rows < 3) return;
  UINTN inner = 0;
  for (UINTN i = 0; i < Count; ++i) {
    const UINTN length = StrLen(Lines[i]);
    if (length > inner) inner = length;
  }
  inner += 2;  // a blank each side
  if (inner > Where.Columns - 2) inner = Where.Columns - 2;
  const UINTN shown = Count < Where.Rows - 2 ? Count : Where.Rows - 2;
  // With 80 columns and a longest line of 20, inner is 22 and the box starts (80 - 22 - 2) / 2 =
  // 28 columns in.
  const UINTN left = Where.Left + (Where.Columns - inner - 2) / 2;
  const UINTN top = Where.Top + (Where.Rows - shown - 2) / 2;
  // The longest row is an edge: inner cells, two corners and the terminator.
  PoolPtr<CHAR16> row(static_cast<CHAR16 *>(AllocatePool((inner + 3) * sizeof(CHAR16))));
  if (!row) return;
  auto edge = [&](UINTN line, CHAR16 l, CHAR16 r) {
    row[0] = l;
    for (UINTN i = 0; i < inner; ++i) row[1 + i] = 0x2500;
    row[inner + 1] = r;
    row[inner + 2] = 0;
    PutAt(left, line, 0, colour::kPopup, row.Get());
  };
  edge(top, 0x250C, 0x2510);
  for (UINTN i = 0; i < shown; ++i) {
    PutAt(left, top + 1 + i, 1, colour::kPopup, u"\x2502");
    // Lines are left-aligned after one blank; a long one is cut.
    row[0] = u' ';
    const UINTN length = StrLen(Lines[i]);
    // Fills cells 1 to inner - 1, so the row is exactly inner wide and overwrites what was there.
    for (UINTN c = 0; c + 1 < inner; ++c) row[1 + c] = c < length ? Lines[i][c] : u' ';
    row[inner] = 0;
    PutAt(left + 1, top + 1 + i, inner, i == Highlight ? colour::kPopupPick : colour::kPopup, row.Get());
    PutAt(left + 1 + inner, top + 1 + i, 1, colour::kPopup, u"\x2502");
  }
  edge(top + 1 + shown, 0x2514, 0x2518);
}

EFI_STATUS ReadKey(EFI_INPUT_KEY *Key) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  // The key is polled first, so one already queued returns without waiting; after the event the
  // loop polls again.
  for (;;) {
    EFI_STATUS status = in->ReadKeyStroke(in, Key);
    if (status != EFI_NOT_READY) return status;
    UINTN index = 0;
    status = gBS->WaitForEvent(1, &in->WaitForKey, &index);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace browser
