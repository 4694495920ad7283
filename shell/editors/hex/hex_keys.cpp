// The keys that move the cursor and edit bytes.
#include "editors/widgets.h"
#include "hex_editor.h"

namespace {

// Turns one key press into a cursor move or a byte edit on the shared gHex state. HexHandleKey
// splits on the scan code: 0 goes to HandleCharacter, which deletes backwards or passes a hex
// digit to TypeDigit, and the other codes move the cursor or delete. Position changes go through
// HexMoveCursor, or through HexDeleteBytes, which moves the cursor itself, so the window follows.
// Edits set gHex.Modified once the bytes have changed.
UINT64 TextRows() { return gHexEditor.Rows - 2; }

// To byte Byte of Line, or one past its data when the line is shorter.
VOID MoveWithinLine(UINT64 Line, UINT64 Byte, BOOLEAN SecondDigit) {
  // Needed when moving down, where the last line may be short. With 5 bytes on the target line and
  // the cursor at byte 9, it lands on byte 6, first digit.
  const UINT64 length = HexLineLength(Line);
  if (Byte > length) {
    HexMoveCursor(Line, length + 1, FALSE);
  } else {
    HexMoveCursor(Line, Byte, SecondDigit);
  }
}

EFI_STATUS TypeDigit(UINT8 Digit) {
  const UINT64 offset = HexCursorOffset();
  // At the append position the digit becomes a new byte and the cursor stays on it, second digit
  // next: typing A then 5 gives 0x0A, then 0xA5. Room is reserved before Size grows, so a failure
  // changes nothing.
  if (offset >= gHex.Size) {
    if (!HexReserve(gHex.Size + 1)) return EFI_OUT_OF_RESOURCES;
    gHex.Data[gHex.Size++] = Digit;
    gHex.Modified = TRUE;
    HexMoveCursor(gHex.Line, gHex.Byte, TRUE);
    return EFI_SUCCESS;
  }
  // Shifts the old low digit up and drops the high one: 7 typed over 0x3C gives 0xC7, and a
  // following 1 gives 0x71.
  gHex.Data[offset] = static_cast<UINT8>((gHex.Data[offset] << 4) + Digit);
  gHex.Modified = TRUE;
  if (gHex.HighNibble) {
    HexMoveCursor(gHex.Line, gHex.Byte, TRUE);
  } else if (gHex.Byte < HexLineBytes) {
    HexMoveCursor(gHex.Line, gHex.Byte + 1, FALSE);
  } else {
    // The line after a full last line is the empty line the buffer always ends with.
    HexMoveCursor(gHex.Line + 1, 1, FALSE);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleCharacter(CHAR16 Char) {
  if (Char == 0 || Char == 10) return EFI_SUCCESS;
  if (Char == 8) {
    const UINT64 offset = HexCursorOffset();
    // There is no byte before the first one, and offset - 1 would wrap.
    if (offset == 0) return EFI_SUCCESS;
    EFI_STATUS status = HexDeleteBytes(offset - 1, 1, nullptr);
    if (!EFI_ERROR(status)) gHex.Modified = TRUE;
    return status;
  }
  if (Char < 32 || Char >= 128) {
    SetStatusText(u"Unknown Command");
    return EFI_SUCCESS;
  }
  if (Char >= u'0' && Char <= u'9') return TypeDigit(static_cast<UINT8>(Char - u'0'));
  if (Char >= u'a' && Char <= u'f') return TypeDigit(static_cast<UINT8>(Char - u'a' + 10));
  if (Char >= u'A' && Char <= u'F') return TypeDigit(static_cast<UINT8>(Char - u'A' + 10));
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS HexHandleKey(const EFI_INPUT_KEY &Key) {
  const UINT64 line = gHex.Line;
  const UINT64 byte = gHex.Byte;
  const UINT64 count = HexLineCount();
  const BOOLEAN onByte = byte <= HexLineLength(line);
  switch (Key.ScanCode) {
    case 0:
      return HandleCharacter(Key.UnicodeChar);
    case 1:  // up
      // Lines above the last are full, so the same byte exists there and no clamping is needed.
      if (line > 1) HexMoveCursor(line - 1, byte, !gHex.HighNibble);
      return EFI_SUCCESS;
    case 2:  // down
      if (line < count) MoveWithinLine(line + 1, byte, !gHex.HighNibble);
      return EFI_SUCCESS;
    case 3:  // right
      // The position one past the data is the furthest right the cursor goes.
      if (!onByte) return EFI_SUCCESS;
      if (byte < HexLineBytes) {
        HexMoveCursor(line, byte + 1, FALSE);
      } else if (line < count) {
        HexMoveCursor(line + 1, 1, FALSE);
      }
      return EFI_SUCCESS;
    case 4:  // left
      if (byte > 1) {
        HexMoveCursor(line, byte - 1, FALSE);
      } else if (line > 1) {
        HexMoveCursor(line - 1, HexLineBytes, FALSE);
      }
      return EFI_SUCCESS;
    case 5:  // home
      HexMoveCursor(line, 1, FALSE);
      return EFI_SUCCESS;
    case 6:  // end
      if (HexLineLength(line) == HexLineBytes) {
        HexMoveCursor(line, HexLineBytes, TRUE);
      } else {
        HexMoveCursor(line, HexLineLength(line) + 1, FALSE);
      }
      return EFI_SUCCESS;
    case 8: {  // delete
      if (!onByte) return EFI_SUCCESS;
      EFI_STATUS status = HexDeleteBytes(HexCursorOffset(), 1, nullptr);
      if (!EFI_ERROR(status)) gHex.Modified = TRUE;
      return status;
    }
    case 9: {  // page up
      const UINT64 step = TextRows() < line - 1 ? TextRows() : line - 1;
      if (step > 0) HexMoveCursor(line - step, byte, !gHex.HighNibble);
      return EFI_SUCCESS;
    }
    case 10: {  // page down
      const UINT64 step = line + TextRows() > count ? count - line : TextRows();
      if (step > 0) MoveWithinLine(line + step, byte, !gHex.HighNibble);
      return EFI_SUCCESS;
    }
    default:
      SetStatusText(u"Unknown Command");
      return EFI_SUCCESS;
  }
}
