// Text to number and number to text, for UCS-2 and 8-bit strings.
//
// Text to number: leading blanks (space, tab) are skipped; hexadecimal text may start
// with "0x" or "0X" and takes digits in either case. The digits end at the first
// character that is not one; *EndPointer (when given) is set to that character.
//   EFI_SUCCESS            the value is in *Data.
//   EFI_NOT_FOUND          no digit after the blanks (and prefix): *Data = 0,
//                          *EndPointer = String.
//   EFI_UNSUPPORTED        the value does not fit in 64 bits: *Data = MaxUint64,
//                          *EndPointer is past the digits.
//   EFI_INVALID_PARAMETER  String or Data is null, or the digits run past the string
//                          bound: *Data = 0, *EndPointer = String.
// "0x" not followed by a hexadecimal digit reads as the number 0 ending at the "x".
//
// Number to text: writes the digits (hexadecimal in upper case, no prefix) and a
// terminator into Buffer of BufferCount characters. EFI_INVALID_PARAMETER for a null
// Buffer or a zero count, EFI_BUFFER_TOO_SMALL when the text does not fit (Buffer is left
// empty).
#pragma once
#include "base/math64.h"
#include "efi/status.h"

EFI_STATUS StrDecimalToUint64(const CHAR16 *String, const CHAR16 **EndPointer, UINT64 *Data);
EFI_STATUS StrHexToUint64(const CHAR16 *String, const CHAR16 **EndPointer, UINT64 *Data);
EFI_STATUS AsciiStrDecimalToUint64(const CHAR8 *String, const CHAR8 **EndPointer, UINT64 *Data);
EFI_STATUS AsciiStrHexToUint64(const CHAR8 *String, const CHAR8 **EndPointer, UINT64 *Data);

// UINTN is 64 bits on every target we build, so these are the same conversions.
static_assert(sizeof(UINTN) == sizeof(UINT64));
inline EFI_STATUS StrDecimalToUintn(const CHAR16 *String, const CHAR16 **EndPointer, UINTN *Data) {
  return StrDecimalToUint64(String, EndPointer, Data);
}
inline EFI_STATUS StrHexToUintn(const CHAR16 *String, const CHAR16 **EndPointer, UINTN *Data) {
  return StrHexToUint64(String, EndPointer, Data);
}
inline EFI_STATUS AsciiStrDecimalToUintn(const CHAR8 *String, const CHAR8 **EndPointer, UINTN *Data) {
  return AsciiStrDecimalToUint64(String, EndPointer, Data);
}
inline EFI_STATUS AsciiStrHexToUintn(const CHAR8 *String, const CHAR8 **EndPointer, UINTN *Data) {
  return AsciiStrHexToUint64(String, EndPointer, Data);
}

// Decimal digits; a negative value gets a leading '-'.
EFI_STATUS Uint64ToDecimalStr(UINT64 Value, CHAR16 *Buffer, UINTN BufferCount);
EFI_STATUS Int64ToDecimalStr(INT64 Value, CHAR16 *Buffer, UINTN BufferCount);
// At least MinimumDigits digits, zero-padded on the left.
EFI_STATUS Uint64ToHexStr(UINT64 Value, UINTN MinimumDigits, CHAR16 *Buffer, UINTN BufferCount);

EFI_STATUS Uint64ToAsciiDecimalStr(UINT64 Value, CHAR8 *Buffer, UINTN BufferCount);
EFI_STATUS Int64ToAsciiDecimalStr(INT64 Value, CHAR8 *Buffer, UINTN BufferCount);
EFI_STATUS Uint64ToAsciiHexStr(UINT64 Value, UINTN MinimumDigits, CHAR8 *Buffer, UINTN BufferCount);
