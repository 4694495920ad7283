// Row clearing, raw text and the bars' colours.
#include "base/globals.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"

namespace {
constexpr UINTN PieceLength = 199;
}  // namespace

UINTN InverseAttribute(UINTN Attribute) { return ((Attribute & 7) << 4) | ((Attribute >> 4) & 7); }

UINTN TitleInverseAttribute(UINTN Attribute) { return (((Attribute & 7) << 4) | ((Attribute >> 4) & 15)) & 0x7F; }

VOID PutTextAt(UINTN Column, UINTN Row, const CHAR16 *Text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  out->SetCursorPosition(out, Column, Row);
  out->OutputString(out, const_cast<CHAR16 *>(Text));
}

VOID ClearScreenRow(UINTN Row, UINTN Columns, UINTN LastRow) {
  if (Row == 0) Row = 1;
  CHAR16 blanks[PieceLength + 1];
  for (UINTN i = 0; i < PieceLength; ++i) blanks[i] = u' ';
  UINTN width = Row == LastRow && Columns > 0 ? Columns - 1 : Columns;
  for (UINTN at = 0; at < width; at += PieceLength) {
    UINTN piece = width - at < PieceLength ? width - at : PieceLength;
    blanks[piece] = 0;
    PutTextAt(at, Row - 1, blanks);
    blanks[piece] = u' ';
  }
}
