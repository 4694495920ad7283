/*
 * Gives the 16-bit string routines their public names by instantiating the templates of
 * bounded_text.h for CHAR16. Counts are in characters, while StrSize returns bytes. The unbounded
 * names pass MaxStringLength + 1, so over-long input still meets the shared limit.
 */
#include "base/string.h"

#include "bounded_text.h"

using namespace bounded_text;

UINTN StrLen(const CHAR16 *String) { return Length(String); }
UINTN StrnLen(const CHAR16 *String, UINTN MaxLength) { return BoundedLength(String, MaxLength); }
UINTN StrSize(const CHAR16 *String) { return Size(String); }

EFI_STATUS StrCpy(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source) {
  return Copy(Destination, DestinationCount, Source, MaxStringLength + 1);
}
// Count cuts the source without an error, and the result is still terminated; a destination too
// small for the cut text fails and becomes empty.
EFI_STATUS StrnCpy(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source, UINTN Count) {
  return Copy(Destination, DestinationCount, Source, Count);
}
EFI_STATUS StrCat(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source) {
  return Concatenate(Destination, DestinationCount, Source, MaxStringLength + 1);
}
EFI_STATUS StrnCat(CHAR16 *Destination, UINTN DestinationCount, const CHAR16 *Source, UINTN Count) {
  return Concatenate(Destination, DestinationCount, Source, Count);
}

INTN StrCmp(const CHAR16 *First, const CHAR16 *Second) { return CompareExact(First, Second, MaxStringLength + 1); }
INTN StrnCmp(const CHAR16 *First, const CHAR16 *Second, UINTN Count) { return CompareExact(First, Second, Count); }
// Folding covers only the letters 'a' to 'z'; other characters must match exactly.
INTN StriCmp(const CHAR16 *First, const CHAR16 *Second) { return CompareFolded(First, Second, MaxStringLength + 1); }
INTN StrniCmp(const CHAR16 *First, const CHAR16 *Second, UINTN Count) {
  return CompareFolded(First, Second, Count);
}

const CHAR16 *StrChr(const CHAR16 *String, CHAR16 Char) { return FindChar(String, Char); }
// The result points into String, so it is valid only as long as that text is.
const CHAR16 *StrStr(const CHAR16 *String, const CHAR16 *Search) { return FindString(String, Search); }

CHAR16 *StrToUpper(CHAR16 *String) { return FoldInPlace(String, CharToUpper); }
CHAR16 *StrToLower(CHAR16 *String) { return FoldInPlace(String, CharToLower); }
