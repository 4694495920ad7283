// Number texts typed by users.
#include "shell/number_text.h"

namespace {

BOOLEAN IsDecimalDigit(CHAR16 Char) { return Char >= u'0' && Char <= u'9'; }

UINT64 DigitValue(CHAR16 Char) {
  if (IsDecimalDigit(Char)) return Char - u'0';
  if (Char >= u'a' && Char <= u'f') return Char - u'a' + 10;
  return Char - u'A' + 10;
}

BOOLEAN IsBlank(CHAR16 Char) { return Char == u' '; }

}  // namespace

BOOLEAN IsHexDigitChar(CHAR16 Char) {
  return IsDecimalDigit(Char) || (Char >= u'a' && Char <= u'f') || (Char >= u'A' && Char <= u'F');
}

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
    if (StopAtBlank && IsBlank(*walk)) break;
    if (ColonsAllowed && *walk == u':') continue;
    if (!(hex ? IsHexDigitChar(*walk) : IsDecimalDigit(*walk))) return FALSE;
  }
  return TRUE;
}

EFI_STATUS TextToUint64(const CHAR16 *Text, UINT64 *Value, BOOLEAN ForceHex, BOOLEAN StopAtBlank) {
  if (!CheckNumberSyntax(Text, ForceHex, StopAtBlank, FALSE)) {
    if (ForceHex || !CheckNumberSyntax(Text, TRUE, StopAtBlank, FALSE)) return EFI_INVALID_PARAMETER;
    ForceHex = TRUE;
  }
  const CHAR16 *walk = Text;
  while (IsBlank(*walk)) ++walk;
  if (*walk == 0 || !CheckNumberSyntax(walk, ForceHex, StopAtBlank, FALSE)) return EFI_INVALID_PARAMETER;

  BOOLEAN hex = ForceHex || (walk[0] == u'0' && (walk[1] == u'x' || walk[1] == u'X'));
  while (IsBlank(*walk) || *walk == u'\t') ++walk;
  while (*walk == u'0') ++walk;
  if (hex && (*walk == u'x' || *walk == u'X') && walk > Text && walk[-1] == u'0') ++walk;
  if (IsBlank(*walk)) {
    if (hex) return EFI_INVALID_PARAMETER;
    if (StopAtBlank) {
      if (Value != nullptr) *Value = 0;
      return Value != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
    }
  }

  UINT64 base = hex ? 16 : 10;
  UINT64 result = 0;
  for (; *walk != 0; ++walk) {
    if (StopAtBlank && IsBlank(*walk)) break;
    if (!(hex ? IsHexDigitChar(*walk) : IsDecimalDigit(*walk))) break;
    UINT64 digit = DigitValue(*walk);
    if (result > (~static_cast<UINT64>(0) - digit) / base) return EFI_DEVICE_ERROR;
    result = result * base + digit;
  }
  if (Value == nullptr) return EFI_NOT_FOUND;
  *Value = result;
  return EFI_SUCCESS;
}

BOOLEAN TextIsNumber(const CHAR16 *Text, BOOLEAN ForceHex) {
  return TextToUint64(Text, nullptr, ForceHex, FALSE) == EFI_NOT_FOUND;
}

UINT64 TextToNumberOrMax(const CHAR16 *Text) {
  UINT64 value = 0;
  BOOLEAN hex = !CheckNumberSyntax(Text, FALSE, TRUE, FALSE);
  if (EFI_ERROR(TextToUint64(Text, &value, hex, TRUE))) return ~static_cast<UINT64>(0);
  return value;
}
