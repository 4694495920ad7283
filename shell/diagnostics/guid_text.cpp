/*
 * Turns GUID text into its binary form in two passes: the digits are first checked and gathered as
 * 32 values, and the fields are built from them only after the whole text has passed.
 */
#include "guid_text.h"

#include "base/char_class.h"

BOOLEAN ReadGuidText(const CHAR16 *Text, EFI_GUID *Guid) {
  // Running digit counts: the second group goes from 8 to 12, so it takes 4 digits.
  constexpr UINTN GroupEnds[] = {8, 12, 16, 20, 32};
  if (Text == nullptr || Guid == nullptr) return FALSE;
  UINT8 digits[32];
  UINTN count = 0;
  for (UINTN group = 0; group < 5; ++group) {
    for (; count < GroupEnds[group]; ++count, ++Text) {
      if (!IsHexDigit(*Text)) return FALSE;
      digits[count] = static_cast<UINT8>(HexValue(*Text));
    }
    if (group < 4 && *Text++ != u'-') return FALSE;
  }
  if (*Text != 0) return FALSE;
  auto value = [&](UINTN First, UINTN Count) {
    UINT64 v = 0;
    for (UINTN i = 0; i < Count; ++i) v = (v << 4) | digits[First + i];
    return v;
  };
  Guid->Data1 = static_cast<UINT32>(value(0, 8));
  Guid->Data2 = static_cast<UINT16>(value(8, 4));
  Guid->Data3 = static_cast<UINT16>(value(12, 4));
  // One byte per digit pair: i = 2 reads digits 20 and 21.
  for (UINTN i = 0; i < 8; ++i) Guid->Data4[i] = static_cast<UINT8>(value(16 + 2 * i, 2));
  return TRUE;
}
