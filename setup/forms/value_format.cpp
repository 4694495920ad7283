/*
 * Writes a 64-bit value as decimal or hexadecimal text: digits are collected in reverse, then
 * sign, zeros and digits are copied out once the whole text is known to fit. The caller's buffer
 * is untouched on failure.
 */
#include "forms/form_text.h"

namespace {
constexpr UINTN kMaxBufferSize = 2000001;
constexpr UINTN kAllowedFlags = VALUE_LEFT_JUSTIFY | VALUE_COMMA_TYPE | VALUE_PREFIX_ZERO | VALUE_RADIX_HEX;
}  // namespace

EFI_STATUS FormatValueToBuffer(CHAR16 *Buffer, UINTN BufferSize, UINTN Flags, INT64 Value, UINTN Width) {
  if (!Buffer || BufferSize > kMaxBufferSize || (Flags & ~kAllowedFlags) ||
      ((Flags & VALUE_COMMA_TYPE) && (Flags & VALUE_RADIX_HEX)) || Width > VALUE_MAXIMUM_WIDTH)
    return EFI_INVALID_PARAMETER;
  bool zero_fill = (Flags & VALUE_PREFIX_ZERO) != 0;
  // Width 0 means no width was asked for, so there is nothing to fill up to.
  if (Width == 0) {
    Width = VALUE_MAXIMUM_WIDTH;
    zero_fill = false;
  }
  if (Flags & VALUE_COMMA_TYPE) zero_fill = false;

  const bool hex = (Flags & VALUE_RADIX_HEX) != 0;
  // Hexadecimal shows the raw bits: -1 becomes sixteen F digits without a sign.
  const bool negative = !hex && Value < 0;
  // Magnitude in unsigned arithmetic, so the most negative value needs no negation.
  UINT64 magnitude = static_cast<UINT64>(Value);
  if (negative) magnitude = ~magnitude + 1;

  // Digits from the right, commas between groups of three.
  CHAR16 reversed[VALUE_MAXIMUM_WIDTH + 8];
  UINTN count = 0;
  UINTN digits = 0;
  // The body runs at least once, so 0 gives "0".
  do {
    if ((Flags & VALUE_COMMA_TYPE) && digits > 0 && digits % 3 == 0) reversed[count++] = u',';
    const UINT64 digit = hex ? (magnitude & 0xF) : (magnitude % 10);
    reversed[count++] = static_cast<CHAR16>(digit < 10 ? u'0' + digit : u'A' + digit - 10);
    magnitude = hex ? magnitude >> 4 : magnitude / 10;
    ++digits;
  } while (magnitude != 0);
  UINTN length = count + (negative ? 1 : 0);
  // Never cut digits: a value wider than Width does not fit.
  if (length > Width) return EFI_BUFFER_TOO_SMALL;
  // The sign counts towards the width: -42 with Width 5 and zero filling gets two zeros and
  // becomes "-0042".
  const UINTN zeros = zero_fill ? Width - length : 0;
  length += zeros;
  // BufferSize is in bytes, and the text needs one more character for the NUL.
  if (BufferSize / sizeof(CHAR16) < length + 1) return EFI_BUFFER_TOO_SMALL;

  CHAR16 *at = Buffer;
  if (negative) *at++ = u'-';
  for (UINTN i = 0; i < zeros; ++i) *at++ = u'0';
  while (count > 0) *at++ = reversed[--count];
  *at = 0;
  return EFI_SUCCESS;
}
