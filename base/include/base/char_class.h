// Character classes of UCS-2 and 8-bit text (CHAR16, CHAR8, or a character code held in
// a wider integer): a blank is a space or a tab, a digit a decimal one.
#pragma once
#include "efi/types.h"

template <typename Char>
constexpr bool IsBlank(Char C) {
  return C == ' ' || C == '\t';
}

template <typename Char>
constexpr bool IsDigit(Char C) {
  return C >= '0' && C <= '9';
}

// The value (0 to 15) of a hexadecimal digit of either case; -1 for any other character.
template <typename Char>
constexpr INT32 HexValue(Char C) {
  if (C >= '0' && C <= '9') return static_cast<INT32>(C - '0');
  if (C >= 'a' && C <= 'f') return static_cast<INT32>(C - 'a' + 10);
  if (C >= 'A' && C <= 'F') return static_cast<INT32>(C - 'A' + 10);
  return -1;
}

template <typename Char>
constexpr bool IsHexDigit(Char C) {
  return HexValue(C) >= 0;
}

// The first character of Text that is not a blank.
template <typename Char>
constexpr Char *SkipBlanks(Char *Text) {
  while (IsBlank(*Text)) ++Text;
  return Text;
}
