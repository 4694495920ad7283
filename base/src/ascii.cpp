/*
 * Gives the 8-bit string routines their public names by instantiating the templates of
 * bounded_text.h for CHAR8. A call without a count passes MaxStringLength + 1, so the template's
 * own limit applies and an over-long string is still noticed. The two conversions between 8-bit
 * and 16-bit text go through the same Copy, with a converter applied to each character.
 */
#include "base/ascii.h"

#include "bounded_text.h"

using namespace bounded_text;

UINTN AsciiStrLen(const CHAR8 *String) { return Length(String); }
UINTN AsciiStrnLen(const CHAR8 *String, UINTN MaxLength) { return BoundedLength(String, MaxLength); }
UINTN AsciiStrSize(const CHAR8 *String) { return Size(String); }

EFI_STATUS AsciiStrCpy(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source) {
  // With this count an over-long source is refused instead of cut; StrnCpy-style calls cut at
  // Count.
  return Copy(Destination, DestinationCount, Source, MaxStringLength + 1);
}
EFI_STATUS AsciiStrnCpy(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source, UINTN Count) {
  return Copy(Destination, DestinationCount, Source, Count);
}
EFI_STATUS AsciiStrCat(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source) {
  return Concatenate(Destination, DestinationCount, Source, MaxStringLength + 1);
}
EFI_STATUS AsciiStrnCat(CHAR8 *Destination, UINTN DestinationCount, const CHAR8 *Source, UINTN Count) {
  return Concatenate(Destination, DestinationCount, Source, Count);
}

INTN AsciiStrCmp(const CHAR8 *First, const CHAR8 *Second) { return CompareExact(First, Second, MaxStringLength + 1); }
INTN AsciiStrnCmp(const CHAR8 *First, const CHAR8 *Second, UINTN Count) { return CompareExact(First, Second, Count); }
INTN AsciiStriCmp(const CHAR8 *First, const CHAR8 *Second) {
  return CompareFolded(First, Second, MaxStringLength + 1);
}
INTN AsciiStrniCmp(const CHAR8 *First, const CHAR8 *Second, UINTN Count) {
  return CompareFolded(First, Second, Count);
}

const CHAR8 *AsciiStrChr(const CHAR8 *String, CHAR8 Char) { return FindChar(String, Char); }
const CHAR8 *AsciiStrStr(const CHAR8 *String, const CHAR8 *Search) { return FindString(String, Search); }

CHAR8 *AsciiStrToUpper(CHAR8 *String) { return FoldInPlace(String, AsciiCharToUpper); }
CHAR8 *AsciiStrToLower(CHAR8 *String) { return FoldInPlace(String, AsciiCharToLower); }

EFI_STATUS AsciiStrToStr(CHAR16 *Destination, UINTN DestinationCount, const CHAR8 *Source) {
  // The step through UINT8 keeps 0xE9 at 0x00E9; a signed CHAR8 would widen to 0xFFE9.
  return Copy(Destination, DestinationCount, Source, MaxStringLength + 1,
              [](CHAR8 Char) { return static_cast<CHAR16>(static_cast<UINT8>(Char)); });
}

EFI_STATUS StrToAsciiStr(CHAR8 *Destination, UINTN DestinationCount, const CHAR16 *Source) {
  // Set by the converter below when a character has no 8-bit code: 0x20AC, for example, is written
  // as '?'.
  bool unmapped = false;
  EFI_STATUS status = Copy(Destination, DestinationCount, Source, MaxStringLength + 1, [&unmapped](CHAR16 Char) {
    if (Char <= 0xFF) return static_cast<CHAR8>(Char);
    unmapped = true;
    return '?';
  });
  // The warning replaces only a success, so a copy error still reaches the caller. With the
  // warning, Destination holds the whole text, question marks included.
  return status == EFI_SUCCESS && unmapped ? EFI_WARN_UNKNOWN_GLYPH : status;
}
