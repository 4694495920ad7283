// Number texts typed by users.
#include "shell/number_text.h"

#include "base/char_class.h"

namespace {

// Only a space ends a number or stands before it; a tab is part of the text.
bool IsSpace(CHAR16 Char) { return Char == u' '; }

}  // namespace

// Checks form only: an optional '-', zeros, an 'x' that must follow a zero, then digits. "0x1F"
// passes and "x1F" does not. Empty text passes as well, so callers must test for it.
BOOLEAN CheckNumberSyntax(const CHAR16 *Text, BOOLEAN ForceHex, BOOLEAN StopAtBlank, BOOLEAN ColonsAllowed) {
  if (Text == nullptr) return FALSE;
  const CHAR16 *walk = Text;
  if (*walk == u'-') ++walk;
  while (*walk == u'0') ++walk;
  BOOLEAN hex = ForceHex;
  if (*walk == u'x' || *walk == u'X') {
    if (walk == Text || walk[-1] != u'0') return FALSE;
    hex = TRUE;
    ++walk;
  }
  for (; *walk != 0; ++walk) {
    if (StopAtBlank && IsSpace(*walk)) break;
    if (ColonsAllowed && *walk == u':') continue;
    if (!(hex ? IsHexDigit(*walk) : IsDigit(*walk))) return FALSE;
  }
  return TRUE;
}

EFI_STATUS TextToUint64(const CHAR16 *Text, UINT64 *Value, BOOLEAN ForceHex, BOOLEAN StopAtBlank) {
  if (!CheckNumberSyntax(Text, ForceHex, StopAtBlank, FALSE)) {
    // Text that fails as decimal gets a second chance as hex: "1F" reads as 31, while "12" stays
    // twelve.
    if (ForceHex || !CheckNumberSyntax(Text, TRUE, StopAtBlank, FALSE)) return EFI_INVALID_PARAMETER;
    ForceHex = TRUE;
  }
  const CHAR16 *walk = Text;
  while (IsSpace(*walk)) ++walk;
  // Checked again past the leading spaces, because with StopAtBlank the first check ended at them.
  if (*walk == 0 || !CheckNumberSyntax(walk, ForceHex, StopAtBlank, FALSE)) return EFI_INVALID_PARAMETER;

  BOOLEAN hex = ForceHex || (walk[0] == u'0' && (walk[1] == u'x' || walk[1] == u'X'));
  walk = SkipBlanks(walk);
  while (*walk == u'0') ++walk;
  if (hex && (*walk == u'x' || *walk == u'X') && walk > Text && walk[-1] == u'0') ++walk;
  // The zeros are already skipped, so in a decimal text a space here means the number was zero, as
  // in "00 rest".
  if (IsSpace(*walk)) {
    if (hex) return EFI_INVALID_PARAMETER;
    if (StopAtBlank) {
      if (Value != nullptr) *Value = 0;
      return Value != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
    }
  }

  UINT64 base = hex ? 16 : 10;
  UINT64 result = 0;
  for (; *walk != 0; ++walk) {
    if (StopAtBlank && IsSpace(*walk)) break;
    if (!(hex ? IsHexDigit(*walk) : IsDigit(*walk))) break;
    UINT64 digit = static_cast<UINT64>(HexValue(*walk));
    // Tested before multiplying, so result cannot wrap: in decimal, 1844674407370955161 may still
    // take a 5 but not a 6.
    if (result > (~static_cast<UINT64>(0) - digit) / base) return EFI_DEVICE_ERROR;
    result = result * base + digit;
  }
  // Without a place for the value, EFI_NOT_FOUND stands for "it is a number"; TextIsNumber depends
  // on this.
  if (Value == nullptr) return EFI_NOT_FOUND;
  *Value = result;
  return EFI_SUCCESS;
}

BOOLEAN TextIsNumber(const CHAR16 *Text, BOOLEAN ForceHex) {
  return TextToUint64(Text, nullptr, ForceHex, FALSE) == EFI_NOT_FOUND;
}

// The maximum marks a failure, but a text that spells the maximum gives the same result.
UINT64 TextToNumberOrMax(const CHAR16 *Text) {
  UINT64 value = 0;
  BOOLEAN hex = !CheckNumberSyntax(Text, FALSE, TRUE, FALSE);
  if (EFI_ERROR(TextToUint64(Text, &value, hex, TRUE))) return ~static_cast<UINT64>(0);
  return value;
}
