// Drawing on the console: text cut to a width at a position, filled rows, boxes for
// pop-ups, and keys.
#pragma once
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"

namespace browser {

// The part of the screen the browser may use.
struct Area {
  UINTN Left;
  UINTN Top;
  UINTN Columns;
  UINTN Rows;
};

namespace colour {
constexpr UINTN kTitle = 0x1F;      // white on blue
constexpr UINTN kNormal = 0x07;     // light gray on black
constexpr UINTN kBright = 0x0F;     // white on black
constexpr UINTN kSelected = 0x70;   // black on light gray
constexpr UINTN kGrayed = 0x08;     // dark gray on black
constexpr UINTN kPopup = 0x1F;      // white on blue
constexpr UINTN kPopupPick = 0x71;  // blue on light gray
}  // namespace colour

// Writes Text at (Column, Row) in Width columns: cut when longer, blanks after when
// shorter (Width 0: as it is).
VOID PutAt(UINTN Column, UINTN Row, UINTN Width, UINTN Attribute, const CHAR16 *Text);
VOID FillRow(UINTN Column, UINTN Row, UINTN Width, UINTN Attribute, CHAR16 Char);

// A centred box: Lines (Count of them) inside, Highlight the index drawn picked (or
// Count for none). The box fits the area; longer lines are cut.
VOID DrawBox(const Area &Where, const CHAR16 *const *Lines, UINTN Count, UINTN Highlight);

// Waits for a key.
EFI_STATUS ReadKey(EFI_INPUT_KEY *Key);

}  // namespace browser
