// setvar's data item grammar.
#include "setvar_data.h"

#include "base/char_class.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "debug_command.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

// Turns one data item into bytes, with a prefix choosing the converter: 0x for a number, H for hex
// bytes, L for UCS-2, S for 8-bit text, P or -- for a device path. An item without a prefix is hex
// if it can be, else 8-bit text. Each converter reports the size it needs before writing, so
// ConvertSetvarData can be called once to measure and again to fill.
BOOLEAN IsHexText(const CHAR16 *Text) {
  for (; *Text != 0; ++Text)
    if (!IsHexDigit(*Text)) return FALSE;
  return TRUE;
}

namespace {

// Hands Bytes (Count of them) over when they fit.
EFI_STATUS Deliver(const VOID *Bytes, UINTN Count, VOID *Buffer, UINTN *Size) {
  // Compared before *Size is overwritten with the needed count. A null buffer never fits, even for
  // zero bytes, and BuildData relies on that.
  BOOLEAN fits = Buffer != nullptr && *Size >= Count;
  *Size = Count;
  if (!fits) return EFI_BUFFER_TOO_SMALL;
  if (Count > 0) CopyMem(Buffer, Bytes, Count);
  return EFI_SUCCESS;
}

// Pairs of hexadecimal digits, in order.
EFI_STATUS HexBytes(const CHAR16 *Digits, VOID *Buffer, UINTN *Size) {
  // The caller has checked for an even number of digits, all hexadecimal: "0A1b" gives the two
  // bytes 0A 1B.
  UINTN count = StrLen(Digits) / 2;
  BOOLEAN fits = Buffer != nullptr && *Size >= count;
  *Size = count;
  if (!fits) return EFI_BUFFER_TOO_SMALL;
  auto *out = static_cast<UINT8 *>(Buffer);
  for (UINTN i = 0; i < count; ++i)
    out[i] = static_cast<UINT8>(HexValue(Digits[2 * i]) << 4 | HexValue(Digits[2 * i + 1]));
  return EFI_SUCCESS;
}

// Each UCS-2 character narrowed to 8 bits.
EFI_STATUS NarrowText(const CHAR16 *Text, VOID *Buffer, UINTN *Size) {
  UINTN count = StrLen(Text);
  BOOLEAN fits = Buffer != nullptr && *Size >= count;
  *Size = count;
  if (!fits) return EFI_BUFFER_TOO_SMALL;
  auto *out = static_cast<UINT8 *>(Buffer);
  for (UINTN i = 0; i < count; ++i) out[i] = static_cast<UINT8>(Text[i]);
  return EFI_SUCCESS;
}

// "0x" then up to 16 digits: the number in 1, 2, 4 or 8 little-endian bytes.
EFI_STATUS NumberBytes(const CHAR16 *Digits, VOID *Buffer, UINTN *Size) {
  UINTN length = StrLen(Digits);
  if (length > 16 || !IsHexText(Digits)) return EFI_INVALID_PARAMETER;
  UINT64 value = 0;
  for (UINTN i = 0; i < length; ++i) value = value << 4 | static_cast<UINT64>(HexValue(Digits[i]));
  // The width follows the digits typed, not the value: 0x1 is one byte, 0x0001 is two, 01 00, and
  // 0x123 is also two, 23 01.
  UINTN width = length == 0 ? 0 : length <= 2 ? 1 : length <= 4 ? 2 : length <= 8 ? 4 : 8;
  UINT8 bytes[8];
  for (UINTN i = 0; i < width; ++i) bytes[i] = static_cast<UINT8>(value >> (8 * i));
  return Deliver(bytes, width, Buffer, Size);
}

EFI_STATUS PathBytes(const CHAR16 *Text, VOID *Buffer, UINTN *Size) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path;
  // Empty text is not converted and fails with the same message as a bad path.
  if (*Text != 0) path.Reset(ConvertTextToDevicePath(Text));
  if (!path) {
    DebugKit::Print(DebugToken::PathNotConverted, u"setvar");
    return EFI_INVALID_PARAMETER;
  }
  return Deliver(path.Get(), GetDevicePathSize(path.Get()), Buffer, Size);
}

}  // namespace

EFI_STATUS ConvertSetvarData(const CHAR16 *Text, VOID *Buffer, UINTN *Size) {
  if (Text == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  if (Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) return NumberBytes(Text + 2, Buffer, Size);
  switch (Text[0]) {
    case u'H':
      // With the H prefix bad hex is an error; without it the same text is stored as characters.
      if (StrLen(Text + 1) % 2 != 0 || !IsHexText(Text + 1)) return EFI_INVALID_PARAMETER;
      return HexBytes(Text + 1, Buffer, Size);
    case u'L':
      // Two bytes per character and no terminator: Lab gives 61 00 62 00.
      return Deliver(Text + 1, StrLen(Text + 1) * sizeof(CHAR16), Buffer, Size);
    case u'S':
      return NarrowText(Text + 1, Buffer, Size);
    case u'P':
      return PathBytes(Text + 1, Buffer, Size);
    default:
      break;
  }
  if (Text[0] == u'-' && Text[1] == u'-') return PathBytes(Text + 2, Buffer, Size);
  // "abcd" becomes AB CD, while "abc" has an odd length and becomes the characters 61 62 63.
  if (StrLen(Text) % 2 == 0 && IsHexText(Text)) return HexBytes(Text, Buffer, Size);
  return NarrowText(Text, Buffer, Size);
}
