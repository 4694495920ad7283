// UCS-2 strings (CHAR16, NUL-terminated), bounded by MaxStringLength characters.
//
// Rules shared by every routine here and in base/ascii.h:
// - A string longer than MaxStringLength characters is an error: lengths and sizes
//   report it as 0, copies refuse it, searches do not find in it.
// - A null string reads as an empty one in lengths and comparisons; searches find
//   nothing in it; routines that return a status refuse it.
// - Destination counts are in characters and include the room for the terminator.
// - Copies and concatenations return EFI_SUCCESS, EFI_INVALID_PARAMETER (a null pointer,
//   a zero destination count, a destination that is not terminated within its count,
//   overlapping source and destination, a source or result longer than the bound) or
//   EFI_BUFFER_TOO_SMALL (the result and its terminator do not fit). They never truncate
//   and always leave a terminated destination: a failed copy leaves it empty, a failed
//   concatenation leaves it as it was (or empty, when it held no terminator within its
//   count).
// - Case folding (the "i" comparisons, upper and lower case) touches only A-Z and a-z.
#pragma once
#include "base/string_limit.h"
#include "efi/status.h"

// Characters before the terminator; 0 for a null or over-long string.
UINTN StrLen(const CHAR16 *String);

// Characters before the terminator, but at most MaxLength (no more are read). The caller
// chooses the bound: StrnLen(s, MaxStringLength + 1) > MaxStringLength tells an over-long
// string from an empty one.
UINTN StrnLen(const CHAR16 *String, UINTN MaxLength);

// Bytes including the terminator; 0 for a null or over-long string.
UINTN StrSize(const CHAR16 *String);

EFI_STATUS StrCpy(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source);
// Copies at most Count characters of Source (fewer if its terminator comes first).
EFI_STATUS StrnCpy(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source, UINTN Count);
EFI_STATUS StrCat(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source);
// Appends at most Count characters of Source.
EFI_STATUS StrnCat(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source, UINTN Count);

// The difference of the first differing characters (as code unit values), 0 when equal.
// At most MaxStringLength + 1 characters are compared, which decides every pair of
// strings within the bound.
INTN StrCmp(const CHAR16 *First, const CHAR16 *Second);
// As StrCmp over at most Count characters.
INTN StrnCmp(const CHAR16 *First, const CHAR16 *Second, UINTN Count);
// As StrCmp with a-z folded to A-Z.
INTN StriCmp(const CHAR16 *First, const CHAR16 *Second);
INTN StrniCmp(const CHAR16 *First, const CHAR16 *Second, UINTN Count);

// The first Char in String, or null. Looking for 0 finds the terminator.
const CHAR16 *StrChr(const CHAR16 *String, CHAR16 Char);
inline CHAR16 *StrChr(CHAR16 *String, CHAR16 Char) {
  return const_cast<CHAR16 *>(StrChr(static_cast<const CHAR16 *>(String), Char));
}
// The first occurrence of Search in String, or null. An empty Search is found at String.
const CHAR16 *StrStr(const CHAR16 *String, const CHAR16 *Search);
inline CHAR16 *StrStr(CHAR16 *String, const CHAR16 *Search) {
  return const_cast<CHAR16 *>(StrStr(static_cast<const CHAR16 *>(String), Search));
}

constexpr CHAR16 CharToUpper(CHAR16 Char) {
  return Char >= u'a' && Char <= u'z' ? static_cast<CHAR16>(Char - u'a' + u'A') : Char;
}
constexpr CHAR16 CharToLower(CHAR16 Char) {
  return Char >= u'A' && Char <= u'Z' ? static_cast<CHAR16>(Char - u'A' + u'a') : Char;
}

// Fold the string in place and return it; an over-long string is left unchanged.
CHAR16 *StrToUpper(CHAR16 *String);
CHAR16 *StrToLower(CHAR16 *String);
