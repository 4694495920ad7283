// 8-bit strings (CHAR8, NUL-terminated) and conversions to and from UCS-2. The rules of
// base/string.h hold here too; 8-bit characters compare as unsigned bytes.
#pragma once
#include "base/string_limit.h"
#include "efi/status.h"

UINTN AsciiStrLen(const CHAR8 *String);
UINTN AsciiStrnLen(const CHAR8 *String, UINTN MaxLength);
UINTN AsciiStrSize(const CHAR8 *String);

EFI_STATUS AsciiStrCpy(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source);
EFI_STATUS AsciiStrnCpy(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source, UINTN Count);
EFI_STATUS AsciiStrCat(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source);
EFI_STATUS AsciiStrnCat(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source, UINTN Count);

INTN AsciiStrCmp(const CHAR8 *First, const CHAR8 *Second);
INTN AsciiStrnCmp(const CHAR8 *First, const CHAR8 *Second, UINTN Count);
INTN AsciiStriCmp(const CHAR8 *First, const CHAR8 *Second);
INTN AsciiStrniCmp(const CHAR8 *First, const CHAR8 *Second, UINTN Count);

const CHAR8 *AsciiStrChr(const CHAR8 *String, CHAR8 Char);
inline CHAR8 *AsciiStrChr(CHAR8 *String, CHAR8 Char) {
  return const_cast<CHAR8 *>(AsciiStrChr(static_cast<const CHAR8 *>(String), Char));
}
const CHAR8 *AsciiStrStr(const CHAR8 *String, const CHAR8 *Search);
inline CHAR8 *AsciiStrStr(CHAR8 *String, const CHAR8 *Search) {
  return const_cast<CHAR8 *>(AsciiStrStr(static_cast<const CHAR8 *>(String), Search));
}

constexpr CHAR8 AsciiCharToUpper(CHAR8 Char) {
  return Char >= 'a' && Char <= 'z' ? static_cast<CHAR8>(Char - 'a' + 'A') : Char;
}
constexpr CHAR8 AsciiCharToLower(CHAR8 Char) {
  return Char >= 'A' && Char <= 'Z' ? static_cast<CHAR8>(Char - 'A' + 'a') : Char;
}
CHAR8 *AsciiStrToUpper(CHAR8 *String);
CHAR8 *AsciiStrToLower(CHAR8 *String);

// Widens each byte to the UCS-2 character of the same value (0-255). Results and errors
// as for the copies.
EFI_STATUS AsciiStrToStr(CHAR16 *Destination, UINTN DestinationCount, const CHAR8 *Source);

// Narrows each character to a byte. A character above 0xFF has no 8-bit form: it is
// written as '?' and the result is the warning EFI_WARN_UNKNOWN_GLYPH (the whole string
// is still converted). Errors as for the copies.
EFI_STATUS StrToAsciiStr(CHAR8 *Destination, UINTN DestinationCount, const CHAR16 *Source);
