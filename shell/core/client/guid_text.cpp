/*
 * Checks and converts GUID text of 36 characters, without braces. GuidFromText relies on
 * IsGuidText passing first, since that check is what bounds its digit buffer.
 */
#include "shell/guid_text.h"

#include "base/char_class.h"

namespace {

constexpr UINTN GroupLengths[] = {8, 4, 4, 4, 12};

}  // namespace

BOOLEAN IsGuidText(const CHAR16 *Text) {
  if (Text == nullptr) return FALSE;
  for (UINTN group = 0; group < 5; ++group) {
    // A short text stops here, as its NUL is no hex digit.
    for (UINTN i = 0; i < GroupLengths[group]; ++i, ++Text)
      if (!IsHexDigit(*Text)) return FALSE;
    if (group < 4 && *Text++ != u'-') return FALSE;
  }
  return *Text == 0;
}

BOOLEAN GuidFromText(const CHAR16 *Text, EFI_GUID *Guid) {
  if (!IsGuidText(Text) || Guid == nullptr) return FALSE;
  // Exactly 8 + 4 + 4 + 4 + 12 digits.
  UINT8 digits[32];
  UINTN count = 0;
  for (; *Text != 0; ++Text)
    if (*Text != u'-') digits[count++] = static_cast<UINT8>(HexValue(*Text));
  auto value = [&](UINTN first, UINTN n) {
    UINT64 v = 0;
    for (UINTN i = 0; i < n; ++i) v = (v << 4) | digits[first + i];
    return v;
  };
  Guid->Data1 = static_cast<UINT32>(value(0, 8));
  Guid->Data2 = static_cast<UINT16>(value(8, 4));
  Guid->Data3 = static_cast<UINT16>(value(12, 4));
  // Two digits per byte, in typed order: digits 16 and 17 make Data4[0].
  for (UINTN i = 0; i < 8; ++i) Guid->Data4[i] = static_cast<UINT8>(value(16 + 2 * i, 2));
  return TRUE;
}
