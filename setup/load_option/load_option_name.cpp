// Option kinds and the variable names built from them.
#include "base/memory.h"
#include "base/string.h"
#include "load_option/load_option.h"

namespace {

// Turns an option kind and number into a variable name and back again. Both directions read the
// same table, indexed by kind, so a name that FormatLoadOptionName builds is parsed back into the
// kind and number it came from. A kind with no order variable has a null Order, which callers must
// check for before using the name.
struct KindNames {
  const CHAR16 *Prefix;
  const CHAR16 *Order;
};

constexpr KindNames Names[LoadOptionKindCount] = {
    {u"Driver", u"DriverOrder"},
    {u"SysPrep", u"SysPrepOrder"},
    {u"Boot", u"BootOrder"},
    {u"PlatformRecovery", nullptr},
};

constexpr CHAR16 HexDigits[] = u"0123456789ABCDEF";

// Only upper-case digits name an option: "Boot000a" is some other variable.
INTN OptionDigitValue(CHAR16 Char) {
  if (Char >= u'0' && Char <= u'9') return Char - u'0';
  if (Char >= u'A' && Char <= u'F') return Char - u'A' + 10;
  return -1;
}

}  // namespace

const CHAR16 *LoadOptionKindName(LoadOptionKind Kind) {
  return Kind < LoadOptionKindCount ? Names[Kind].Prefix : nullptr;
}

const CHAR16 *LoadOptionOrderName(LoadOptionKind Kind) {
  return Kind < LoadOptionKindCount ? Names[Kind].Order : nullptr;
}

EFI_STATUS FormatLoadOptionName(LoadOptionKind Kind, UINT64 Number, CHAR16 (&Name)[LoadOptionNameLength]) {
  const CHAR16 *prefix = LoadOptionKindName(Kind);
  if (prefix == nullptr || Number > 0xFFFF) return EFI_INVALID_PARAMETER;
  // Name must hold the longest prefix, 16 characters, plus four digits and the terminator: 21 in
  // all.
  UINTN length = StrLen(prefix);
  CopyMem(Name, prefix, length * sizeof(CHAR16));
  // The highest digit comes first: 0x1A is shifted by 12, 8, 4 and 0 and gives "001A".
  for (UINTN i = 0; i < 4; ++i) Name[length + i] = HexDigits[(Number >> (12 - 4 * i)) & 0xF];
  Name[length + 4] = 0;
  return EFI_SUCCESS;
}

BOOLEAN ParseLoadOptionName(const CHAR16 *Name, LoadOptionKind *Kind, UINT64 *Number) {
  if (Name == nullptr) return FALSE;
  UINTN length = StrnLen(Name, LoadOptionNameLength);
  if (length <= 4) return FALSE;
  for (UINT32 kind = 0; kind < LoadOptionKindCount; ++kind) {
    UINTN prefixLength = StrLen(Names[kind].Prefix);
    // The exact length keeps "BootOrder" out; "BootNext" passes here but fails at its first digit,
    // 'N'.
    if (length != prefixLength + 4 || StrnCmp(Name, Names[kind].Prefix, prefixLength) != 0) continue;
    UINT64 number = 0;
    for (UINTN i = prefixLength; i < length; ++i) {
      INTN digit = OptionDigitValue(Name[i]);
      if (digit < 0) return FALSE;
      number = number * 16 + static_cast<UINT64>(digit);
    }
    // Both outputs are optional and stay untouched unless the whole name is valid.
    if (Kind) *Kind = static_cast<LoadOptionKind>(kind);
    if (Number) *Number = number;
    return TRUE;
  }
  return FALSE;
}
