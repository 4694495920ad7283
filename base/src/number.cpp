/*
 * Converts between text and 64-bit integers for both character widths. The public functions only
 * choose a base and a width; ParseUnsigned does the reading and FormatNumber the writing, with
 * FormatSigned splitting a signed value into sign and magnitude first. Nothing is allocated:
 * results go to the caller's buffer or variables, and the status tells whether they hold a number.
 */
#include "base/number.h"

#include "base/char_class.h"
#include "base/string_limit.h"
#include "bounded_text.h"

namespace {

using bounded_text::CodeOf;

// The value of Char as a digit of Base, or Base when it is none.
UINT32 DigitValue(UINT32 Char, UINT32 Base) {
  // A digit too large for the base counts as none: a value of 10 is rejected in base 10 and
  // accepted in base 16.
  INT32 value = HexValue(Char);
  return value >= 0 && static_cast<UINT32>(value) < Base ? static_cast<UINT32>(value) : Base;
}

// Skips blanks, then reads digits up to the first character that is none. Trailing text is no
// error; EndPointer shows where it starts.
template <typename C>
EFI_STATUS ParseUnsigned(const C *String, UINT32 Base, const C **EndPointer, UINT64 *Data) {
  // Set first so that a failure leaves the end at the start of the string and the value at 0.
  if (EndPointer) *EndPointer = String;
  if (Data) *Data = 0;
  if (String == nullptr || Data == nullptr) return EFI_INVALID_PARAMETER;

  UINTN at = 0;
  while (at < MaxStringLength && IsBlank(String[at])) ++at;
  // The prefix is skipped only when a hex digit follows: "0x1F" gives 31, while "0xg" gives 0 with
  // the end at the 'x'. Each test reads one character further only after the previous one matched,
  // so the terminator is not passed.
  if (Base == 16 && String[at] == '0' && (String[at + 1] == 'x' || String[at + 1] == 'X') &&
      DigitValue(CodeOf(String[at + 2]), 16) < 16)
    at += 2;

  UINTN first = at;
  UINT64 value = 0;
  bool overflow = false;
  for (; at < MaxStringLength; ++at) {
    UINT32 digit = DigitValue(CodeOf(String[at]), Base);
    if (digit == Base) break;
    // Tests value * Base + digit without computing it. In base 10, 1844674407370955161 can still
    // take a 5, giving MaxUint64, but not a 6. The flag sticks and the loop goes on, so the end
    // lands after the last digit.
    if (value > (MaxUint64 - digit) / Base) overflow = true;
    else value = value * Base + digit;
  }
  // Blanks or digits reaching the bound: the string is longer than any we accept.
  if (at >= MaxStringLength && String[at] != 0) return EFI_INVALID_PARAMETER;
  if (at == first) return EFI_NOT_FOUND;

  if (EndPointer) *EndPointer = String + at;
  *Data = overflow ? MaxUint64 : value;
  // Overflow still reports the end position, with the value held at MaxUint64.
  return overflow ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

template <typename C>
EFI_STATUS FormatNumber(UINT64 Magnitude, bool Negative, UINT32 Base, UINTN MinimumDigits, C *Buffer,
                        UINTN BufferCount) {
  if (Buffer == nullptr || BufferCount == 0) return EFI_INVALID_PARAMETER;
  UINTN digits = 1;
  // Counts by division: 255 in base 16 leaves 15, then 0, giving two digits. Zero keeps the
  // initial one digit.
  for (UINT64 rest = Magnitude / Base; rest != 0; rest /= Base) ++digits;
  if (digits < MinimumDigits) digits = MinimumDigits;
  // Room for the sign, the digits and the terminator.
  UINTN sign = Negative ? 1 : 0;
  // BufferCount is at least 1, so the subtraction cannot wrap. For -5, one digit fits a buffer of
  // 3 but not one of 2.
  if (digits >= BufferCount - sign) {
    Buffer[0] = 0;
    return EFI_BUFFER_TOO_SMALL;
  }
  UINTN at = sign + digits;
  Buffer[at] = 0;
  // Fills from the right. Once Magnitude reaches 0 the remaining places become '0', so 0x1F with
  // four minimum digits gives "001F".
  for (; digits > 0; --digits, Magnitude /= Base) Buffer[--at] = static_cast<C>("0123456789ABCDEF"[Magnitude % Base]);
  // The digits stopped at index 1, leaving this place for the sign.
  if (Negative) Buffer[0] = '-';
  return EFI_SUCCESS;
}

template <typename C>
EFI_STATUS FormatSigned(INT64 Value, C *Buffer, UINTN BufferCount) {
  // Negating in unsigned arithmetic keeps MinInt64 exact.
  UINT64 magnitude = Value < 0 ? 0 - static_cast<UINT64>(Value) : static_cast<UINT64>(Value);
  return FormatNumber(magnitude, Value < 0, 10, 0, Buffer, BufferCount);
}

}  // namespace

EFI_STATUS StrDecimalToUint64(const CHAR16 *String, const CHAR16 **EndPointer, UINT64 *Data) {
  return ParseUnsigned(String, 10, EndPointer, Data);
}
EFI_STATUS StrHexToUint64(const CHAR16 *String, const CHAR16 **EndPointer, UINT64 *Data) {
  return ParseUnsigned(String, 16, EndPointer, Data);
}
EFI_STATUS AsciiStrDecimalToUint64(const CHAR8 *String, const CHAR8 **EndPointer, UINT64 *Data) {
  return ParseUnsigned(String, 10, EndPointer, Data);
}
EFI_STATUS AsciiStrHexToUint64(const CHAR8 *String, const CHAR8 **EndPointer, UINT64 *Data) {
  return ParseUnsigned(String, 16, EndPointer, Data);
}

EFI_STATUS Uint64ToDecimalStr(UINT64 Value, CHAR16 *Buffer, UINTN BufferCount) {
  return FormatNumber(Value, false, 10, 0, Buffer, BufferCount);
}
EFI_STATUS Int64ToDecimalStr(INT64 Value, CHAR16 *Buffer, UINTN BufferCount) {
  return FormatSigned(Value, Buffer, BufferCount);
}
EFI_STATUS Uint64ToHexStr(UINT64 Value, UINTN MinimumDigits, CHAR16 *Buffer, UINTN BufferCount) {
  return FormatNumber(Value, false, 16, MinimumDigits, Buffer, BufferCount);
}

EFI_STATUS Uint64ToAsciiDecimalStr(UINT64 Value, CHAR8 *Buffer, UINTN BufferCount) {
  return FormatNumber(Value, false, 10, 0, Buffer, BufferCount);
}
EFI_STATUS Int64ToAsciiDecimalStr(INT64 Value, CHAR8 *Buffer, UINTN BufferCount) {
  return FormatSigned(Value, Buffer, BufferCount);
}
EFI_STATUS Uint64ToAsciiHexStr(UINT64 Value, UINTN MinimumDigits, CHAR8 *Buffer, UINTN BufferCount) {
  return FormatNumber(Value, false, 16, MinimumDigits, Buffer, BufferCount);
}
