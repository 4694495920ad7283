// A centred box of text lines drawn with box-drawing characters, then a wait for a key.
#include <stdarg.h>

#include "base/globals.h"
#include "base/guards.h"
#include "forms/form_text.h"

namespace {

constexpr UINTN kPopupAttribute = 0x17;  // white on blue
// Lines beyond this count are still read from the argument list but not shown.
constexpr UINTN kMaxLines = 64;
constexpr CHAR16 kHorizontal = 0x2500, kVertical = 0x2502, kTopLeft = 0x250C, kTopRight = 0x2510,
                 kBottomLeft = 0x2514, kBottomRight = 0x2518;

// Markers switch the width of the characters after them and take no column themselves.
bool IsMarker(CHAR16 Char) { return Char == NARROW_CHAR || Char == WIDE_CHAR; }

// Writes one box row at (Column, Row): a left edge, Inner filled by Fill, a right edge.
VOID DrawEdgeRow(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, CHAR16 *Row, UINTN Column, UINTN Line, UINTN Inner,
                 CHAR16 Left, CHAR16 Fill, CHAR16 Right) {
  // Row needs room for Inner + 3 characters: two edges, the fill and the NUL.
  UINTN n = 0;
  Row[n++] = Left;
  for (UINTN i = 0; i < Inner; ++i) Row[n++] = Fill;
  Row[n++] = Right;
  Row[n] = 0;
  Out->SetCursorPosition(Out, Column, Line);
  Out->OutputString(Out, Row);
}

// A text row of the box: the line centred in Inner columns, or cut and ended by "...".
VOID DrawTextRow(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, CHAR16 *Row, UINTN Column, UINTN Line, UINTN Inner,
                 const CHAR16 *Text) {
  UINTN n = 0;
  // used counts screen columns while n counts characters; they part ways at wide characters, which
  // are one character but two columns.
  UINTN used = 0;
  Row[n++] = kVertical;
  const UINTN width = DisplayWidth(Text);
  UINTN stop = ~static_cast<UINTN>(0);
  const CHAR16 *dots = u"";
  if (width > Inner) {
    // A box too narrow for the dots only cuts the line.
    if (Inner >= 3) dots = u"...";
    // Three columns are held back for the dots. With Inner 10 and a line of 20 narrow characters,
    // 7 are kept and the dots fill the rest.
    DisplayWidth(Text, Inner >= 3 ? Inner - 3 : Inner, &stop);
  } else {
    // An odd remainder goes to the right: Inner 10 and width 7 give one space on the left and two
    // on the right.
    for (; used < (Inner - width) / 2; ++used) Row[n++] = u' ';
  }
  bool wide = false;
  for (UINTN i = 0; Text[i] && i < stop; ++i) {
    if (IsMarker(Text[i])) {
      wide = Text[i] == WIDE_CHAR;
      continue;
    }
    Row[n++] = Text[i];
    used += wide ? 2 : 1;
  }
  for (const CHAR16 *d = dots; *d; ++d, ++used) Row[n++] = *d;
  // Also fills the column left over when a wide character did not fit before the dots, so the
  // right edge stays in line.
  for (; used < Inner; ++used) Row[n++] = u' ';
  Row[n++] = kVertical;
  Row[n] = 0;
  Out->SetCursorPosition(Out, Column, Line);
  Out->OutputString(Out, Row);
}

}  // namespace

// Counts the columns of the whole text, 0 for null, even after the limit is passed. LimitIndex
// receives the index of the first character that would go beyond Limit, or that of the NUL when
// everything fits.
UINTN DisplayWidth(const CHAR16 *Text, UINTN Limit, UINTN *LimitIndex) {
  UINTN width = 0;
  bool wide = false;
  bool found = false;
  UINTN i = 0;
  for (; Text && Text[i]; ++i) {
    if (IsMarker(Text[i])) {
      wide = Text[i] == WIDE_CHAR;
      continue;
    }
    const UINTN columns = wide ? 2 : 1;
    if (LimitIndex && !found && width + columns > Limit) {
      *LimitIndex = i;
      found = true;
    }
    width += columns;
  }
  if (LimitIndex && !found) *LimitIndex = i;
  return width;
}

// The lines are CHAR16 pointers and the list must end with a null pointer, or the loop reads past
// the arguments. If the box cannot be drawn, the wait for a key still takes place.
EFI_STATUS ShowPopupBox(UINTN Attribute, EFI_INPUT_KEY *Key, ...) {
  const CHAR16 *lines[kMaxLines];
  UINTN count = 0;
  va_list args;
  va_start(args, Key);
  for (const CHAR16 *line = va_arg(args, const CHAR16 *); line; line = va_arg(args, const CHAR16 *))
    if (count < kMaxLines) lines[count++] = line;
  va_end(args);

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  UINTN columns = 0, rows = 0;
  // The minimum of 2 columns and 3 rows keeps the unsigned subtractions below from wrapping.
  if (out && out->QueryMode(out, static_cast<UINTN>(out->Mode->Mode), &columns, &rows) == EFI_SUCCESS &&
      columns >= 2 && rows >= 3) {
    UINTN inner = 0;
    for (UINTN i = 0; i < count; ++i) {
      const UINTN width = DisplayWidth(lines[i]);
      if (width > inner) inner = width;
    }
    if (inner > columns - 2) inner = columns - 2;
    // On an 80 by 25 screen, three lines with a widest of 20 give left (80 - 20 - 2) / 2 = 29 and
    // top (25 - 3 - 3) / 2 = 9, so the box covers rows 9 to 13.
    const UINTN shown = count < rows - 3 ? count : rows - 3;
    const UINTN left = (columns - inner - 2) / 2;
    const UINTN top = (rows - 3 - shown) / 2;

    // Drawing changes the cursor and colours, so they are saved first and put back afterwards; the
    // text under the box is not restored.
    const INT32 attribute = out->Mode->Attribute;
    const INT32 column = out->Mode->CursorColumn;
    const INT32 row = out->Mode->CursorRow;
    const BOOLEAN visible = out->Mode->CursorVisible;
    PoolPtr<CHAR16> buffer(static_cast<CHAR16 *>(AllocatePool((2 * inner + 8) * sizeof(CHAR16))));
    if (buffer) {
      out->EnableCursor(out, FALSE);
      out->SetAttribute(out, kPopupAttribute);
      DrawEdgeRow(out, buffer.Get(), left, top, inner, kTopLeft, kHorizontal, kTopRight);
      for (UINTN i = 0; i < shown; ++i) DrawTextRow(out, buffer.Get(), left, top + 1 + i, inner, lines[i]);
      DrawEdgeRow(out, buffer.Get(), left, top + 1 + shown, inner, kBottomLeft, kHorizontal, kBottomRight);
      out->EnableCursor(out, visible);
      out->SetCursorPosition(out, static_cast<UINTN>(column), static_cast<UINTN>(row));
      out->SetAttribute(out, static_cast<UINTN>(attribute));
    }
  }
  (void)Attribute;
  // Without a Key the function returns at once and leaves the box on the screen.
  if (!Key) return EFI_SUCCESS;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  for (;;) {
    EFI_STATUS status = in->ReadKeyStroke(in, Key);
    // The read comes before the wait, so a key already pending is taken immediately. Errors other
    // than EFI_NOT_READY end the loop too and go to the caller.
    if (status != EFI_NOT_READY) return status;
    UINTN index = 0;
    gBS->WaitForEvent(1, &in->WaitForKey, &index);
  }
}
