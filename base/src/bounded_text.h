// The bounded string routines, written once for both character widths; string.cpp and
// ascii.cpp give them their public names. Rules: base/string.h.
#pragma once
#include "base/string_limit.h"
#include "efi/status.h"

namespace bounded_text {

// Characters compare by their unsigned code: an 8-bit 0xE9 sorts above 'z'.
inline UINT32 CodeOf(CHAR8 Char) { return static_cast<UINT8>(Char); }
inline UINT32 CodeOf(CHAR16 Char) { return Char; }
// Folds only 'a' to 'z', so 'a' (97) becomes 65 while 0xE9 keeps its code.
inline UINT32 UpperCodeOf(UINT32 Code) { return Code >= 'a' && Code <= 'z' ? Code - 'a' + 'A' : Code; }

// Reads at most MaxLength characters. A result equal to MaxLength means no terminator was seen
// within them, which the callers use to detect over-long or unterminated text.
template <typename C>
UINTN BoundedLength(const C *String, UINTN MaxLength) {
  if (String == nullptr) return 0;
  UINTN length = 0;
  while (length < MaxLength && String[length] != 0) ++length;
  return length;
}

// The length, or MaxStringLength + 1 for an over-long string.
template <typename C>
UINTN CheckedLength(const C *String) {
  return BoundedLength(String, MaxStringLength + 1);
}

// An over-long string gives 0, the same as an empty or null one; callers that must tell them apart
// use CheckedLength.
template <typename C>
UINTN Length(const C *String) {
  UINTN length = CheckedLength(String);
  return length > MaxStringLength ? 0 : length;
}

// Bytes including the terminator: "ab" in CHAR16 takes (2 + 1) * 2 = 6. Even an empty string has a
// non-zero size, so 0 means null or over-long.
template <typename C>
UINTN Size(const C *String) {
  if (String == nullptr) return 0;
  UINTN length = CheckedLength(String);
  return length > MaxStringLength ? 0 : (length + 1) * sizeof(C);
}

// Treats both as half-open byte ranges, so neighbours do not overlap: 4 bytes at 100 end where a
// range at 104 begins. Integers are compared because ordering pointers into unrelated objects is
// not defined.
inline bool Overlaps(const VOID *First, UINTN FirstBytes, const VOID *Second, UINTN SecondBytes) {
  UINTN first = reinterpret_cast<UINTN>(First);
  UINTN second = reinterpret_cast<UINTN>(Second);
  return first < second + SecondBytes && second < first + FirstBytes;
}

// The converter for copies that keep the character width.
struct SameChar {
  template <typename C>
  C operator()(C Char) const {
    return Char;
  }
};

// Writes the first Count characters of Source (fewer at its terminator), each through
// Convert, at Destination[Start], then a terminator. Leaves Destination alone on failure.
template <typename D, typename S, typename Convert>
EFI_STATUS Append(D *Destination, UINTN DestinationCount, UINTN Start, const S *Source, UINTN Count,
                  Convert Converter) {
  // The cap is one above the longest accepted length, so an over-long source shows up as
  // MaxStringLength + 1 instead of being silently cut.
  UINTN length = BoundedLength(Source, Count < MaxStringLength + 1 ? Count : MaxStringLength + 1);
  if (length > MaxStringLength || Start + length > MaxStringLength) return EFI_INVALID_PARAMETER;
  // The terminator needs a place too: with Start 1 and DestinationCount 4, two characters fit and
  // three do not.
  if (Start + length >= DestinationCount) return EFI_BUFFER_TOO_SMALL;
  // Each range is sized by its own character width and includes one character past the copied
  // text. The check comes before the first write, so a refused call changes nothing.
  if (Overlaps(Destination + Start, (length + 1) * sizeof(D), Source, (length + 1) * sizeof(S)))
    return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < length; ++i) Destination[Start + i] = Converter(Source[i]);
  Destination[Start + length] = 0;
  return EFI_SUCCESS;
}

// Replaces the whole destination. On an error the destination becomes an empty string, unless it
// is null or has no room for even a terminator.
template <typename D, typename S, typename Convert = SameChar>
EFI_STATUS Copy(D *Destination, UINTN DestinationCount, const S *Source, UINTN Count, Convert Converter = {}) {
  if (Destination == nullptr || DestinationCount == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS status =
      Source == nullptr ? EFI_INVALID_PARAMETER : Append(Destination, DestinationCount, 0, Source, Count, Converter);
  if (EFI_ERROR(status)) Destination[0] = 0;
  return status;
}

// Finds the end of the existing text and appends there. A null source, a full buffer or an overlap
// leaves the existing text as it was.
template <typename C>
EFI_STATUS Concatenate(C *Destination, UINTN DestinationCount, const C *Source, UINTN Count) {
  if (Destination == nullptr || DestinationCount == 0) return EFI_INVALID_PARAMETER;
  UINTN limit = DestinationCount < MaxStringLength + 1 ? DestinationCount : MaxStringLength + 1;
  UINTN start = BoundedLength(Destination, limit);
  // No terminator within the limit means there is no valid string to extend; the destination is
  // reset to an empty one.
  if (start == limit) {
    Destination[0] = 0;
    return EFI_INVALID_PARAMETER;
  }
  if (Source == nullptr) return EFI_INVALID_PARAMETER;
  return Append(Destination, DestinationCount, start, Source, Count, SameChar{});
}

// Returns the difference of the first unequal codes after folding, so "a" against "c" gives -2
// when exact. Null compares as an empty string, and a Count of 0 gives 0.
template <typename C, typename Fold>
INTN Compare(const C *First, const C *Second, UINTN Count, Fold FoldCode) {
  static constexpr C Empty[1] = {0};
  if (First == nullptr) First = Empty;
  if (Second == nullptr) Second = Empty;
  UINTN limit = Count < MaxStringLength + 1 ? Count : MaxStringLength + 1;
  for (UINTN i = 0; i < limit; ++i) {
    UINT32 first = FoldCode(CodeOf(First[i]));
    UINT32 second = FoldCode(CodeOf(Second[i]));
    // Widening to signed before subtracting keeps a negative result negative.
    if (first != second) return static_cast<INTN>(first) - static_cast<INTN>(second);
    // Both codes are equal here, so both strings end at this character and nothing past a
    // terminator is read.
    if (first == 0) break;
  }
  return 0;
}

template <typename C>
INTN CompareExact(const C *First, const C *Second, UINTN Count) {
  return Compare(First, Second, Count, [](UINT32 Code) { return Code; });
}

template <typename C>
INTN CompareFolded(const C *First, const C *Second, UINTN Count) {
  return Compare(First, Second, Count, UpperCodeOf);
}

// The loop includes the terminator, so a search for 0 returns the string's end. Null needs its own
// test because its checked length is 0, like that of an empty string.
template <typename C>
const C *FindChar(const C *String, C Char) {
  UINTN length = CheckedLength(String);
  if (String == nullptr || length > MaxStringLength) return nullptr;
  for (UINTN i = 0; i <= length; ++i)
    if (String[i] == Char) return String + i;
  return nullptr;
}

template <typename C>
const C *FindString(const C *String, const C *Search) {
  if (String == nullptr || Search == nullptr) return nullptr;
  UINTN length = CheckedLength(String);
  UINTN searchLength = CheckedLength(Search);
  if (length > MaxStringLength || searchLength > MaxStringLength || searchLength > length) return nullptr;
  // Stops where Search would run past the end: length 5 and searchLength 2 try positions 0 to 3.
  // An empty Search matches at once and returns String.
  for (UINTN at = 0; at + searchLength <= length; ++at) {
    UINTN matched = 0;
    while (matched < searchLength && String[at + matched] == Search[matched]) ++matched;
    if (matched == searchLength) return String + at;
  }
  return nullptr;
}

// Changes the string itself and returns it. Null has length 0 and comes back as null; an over-long
// string is returned untouched.
template <typename C, typename Fold>
C *FoldInPlace(C *String, Fold FoldChar) {
  UINTN length = CheckedLength(String);
  if (length > MaxStringLength) return String;
  for (UINTN i = 0; i < length; ++i) String[i] = FoldChar(String[i]);
  return String;
}

}  // namespace bounded_text
