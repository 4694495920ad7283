/*
 * Parses configuration strings in place and builds new ones. SectionAt bounds one part of a
 * string, ReadHeader splits that part's routing header into pointers and digit counts, and
 * HeaderMatches or HeaderDevicePath then compare those digits with given values or turn them into
 * a device path. Sections and headers hold no copies, so they are good only as long as the string
 * they were read from. TextBuilder works the other way: it gathers pieces in a pool buffer,
 * remembers a failed allocation, and gives the text away through Take.
 */
#include "config_text.h"

#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "support/device_path.h"

namespace config {

namespace {
bool IsHex(CHAR16 c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Whether Count digits at At spell Bytes, each byte as two digits.
bool HexEqualsBytes(const CHAR16 *At, UINTN Count, const UINT8 *Bytes, UINTN Size) {
  // Checked first, so the loop stays within both the digits and the bytes.
  if (Count != 2 * Size) return false;
  for (UINTN i = 0; i < Size; ++i)
    if (HexValue(At[2 * i]) != (Bytes[i] >> 4) || HexValue(At[2 * i + 1]) != (Bytes[i] & 0xF)) return false;
  return true;
}
}  // namespace

// Digit must already have passed IsHex; other characters yield a meaningless number, not an error.
UINT8 HexValue(CHAR16 Digit) {
  if (Digit >= u'0' && Digit <= u'9') return static_cast<UINT8>(Digit - u'0');
  if (Digit >= u'a' && Digit <= u'f') return static_cast<UINT8>(Digit - u'a' + 10);
  return static_cast<UINT8>(Digit - u'A' + 10);
}

bool StartsWith(const CHAR16 *At, const CHAR16 *End, const CHAR16 *Tag) {
  for (; *Tag; ++At, ++Tag)
    if (At >= End || *At != *Tag) return false;
  return true;
}

UINTN HexDigits(const CHAR16 *At, const CHAR16 *End) {
  UINTN count = 0;
  while (At + count < End && IsHex(At[count])) ++count;
  return count;
}

bool HexNumber(const CHAR16 *At, UINTN Count, UINT64 *Value) {
  UINT64 value = 0;
  for (UINTN i = 0; i < Count; ++i) {
    // A non-zero top digit would be shifted out. Sixteen F's pass and a seventeenth is refused,
    // while leading zeros do no harm.
    if (value >> 60) return false;
    value = (value << 4) | HexValue(At[i]);
  }
  *Value = value;
  return true;
}

Section SectionAt(const CHAR16 *Start) {
  const CHAR16 *end = Start;
  // Skip the section's own "GUID=" before looking for the next one.
  if (*end) ++end;
  while (*end && !(end[0] == u'&' && StartsWith(end, end + 6, u"&GUID="))) ++end;
  return {Start, end};
}

bool ReadHeader(const Section &Part, Header *Out) {
  const CHAR16 *at = Part.Start;
  if (!StartsWith(at, Part.End, u"GUID=")) return false;
  at += 5;
  if (HexDigits(at, Part.End) != 32) return false;
  Out->Guid = at;
  at += 32;
  if (!StartsWith(at, Part.End, u"&NAME=")) return false;
  at += 6;
  Out->Name = at;
  Out->NameLength = HexDigits(at, Part.End);
  // Each name character is four digits, as HeaderMatches compares them; an empty NAME passes.
  if (Out->NameLength % 4) return false;
  at += Out->NameLength;
  if (!StartsWith(at, Part.End, u"&PATH=")) return false;
  at += 6;
  Out->Path = at;
  Out->PathLength = HexDigits(at, Part.End);
  if (Out->PathLength % 2) return false;
  at += Out->PathLength;
  if (at != Part.End && *at != u'&') return false;
  Out->After = at;
  return true;
}

bool HeaderMatches(const Header &Head, const EFI_GUID *Guid, const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Guid && !HexEqualsBytes(Head.Guid, 32, reinterpret_cast<const UINT8 *>(Guid), sizeof(EFI_GUID))) return false;
  if (Name) {
    const UINTN length = StrLen(Name);
    if (Head.NameLength != 4 * length) return false;
    for (UINTN i = 0; i < length; ++i) {
      // High byte first, so 'A' is spelled 0041. The GUID and the path are compared in memory
      // order instead.
      const UINT8 bytes[2] = {static_cast<UINT8>(Name[i] >> 8), static_cast<UINT8>(Name[i])};
      if (!HexEqualsBytes(Head.Name + 4 * i, 4, bytes, 2)) return false;
    }
  }
  if (Path) {
    const UINTN size = GetDevicePathSize(Path);
    if (size == 0 || !HexEqualsBytes(Head.Path, Head.PathLength, reinterpret_cast<const UINT8 *>(Path), size))
      return false;
  }
  return true;
}

EFI_DEVICE_PATH_PROTOCOL *HeaderDevicePath(const Header &Head) {
  const UINTN size = Head.PathLength / 2;
  if (size < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return nullptr;
  auto *bytes = static_cast<UINT8 *>(AllocatePool(size));
  if (!bytes) return nullptr;
  for (UINTN i = 0; i < size; ++i)
    bytes[i] = static_cast<UINT8>(HexValue(Head.Path[2 * i]) << 4 | HexValue(Head.Path[2 * i + 1]));
  auto *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bytes);
  // The size must match exactly, or bytes after the end of the path would be accepted unnoticed.
  if (!CheckDevicePathLengths(path, size) || GetDevicePathSize(path) != size) {
    FreePool(bytes);
    return nullptr;
  }
  return path;
}

TextBuilder::~TextBuilder() { FreePool(text_); }

bool TextBuilder::Reserve(UINTN More) {
  if (failed_) return false;
  if (length_ + More + 1 <= capacity_) return true;
  // Doubled from 64 until the text and its NUL fit: 60 characters plus 10 more need 71, which
  // gives 128.
  UINTN capacity = capacity_ ? capacity_ : 64;
  while (capacity < length_ + More + 1) capacity *= 2;
  auto *grown = static_cast<CHAR16 *>(ReallocatePool(capacity_ * sizeof(CHAR16), capacity * sizeof(CHAR16), text_));
  if (!grown) {
    failed_ = true;
    return false;
  }
  text_ = grown;
  capacity_ = capacity;
  return true;
}

void TextBuilder::Add(const CHAR16 *Text, UINTN Length) {
  if (!Reserve(Length)) return;
  CopyMem(text_ + length_, Text, Length * sizeof(CHAR16));
  length_ += Length;
  text_[length_] = 0;
}

void TextBuilder::Add(const CHAR16 *Text) { Add(Text, StrLen(Text)); }

void TextBuilder::AddHexByte(UINT8 Byte) {
  static constexpr CHAR16 kDigits[] = u"0123456789abcdef";
  const CHAR16 pair[2] = {kDigits[Byte >> 4], kDigits[Byte & 0xF]};
  Add(pair, 2);
}

CHAR16 *TextBuilder::Take() {
  if (failed_) return nullptr;
  if (!text_ && !Reserve(0)) return nullptr;
  // Reserve(0) allocates without writing a terminator.
  if (length_ == 0) text_[0] = 0;
  CHAR16 *text = text_;
  // Ownership passes to the caller. Clearing the members keeps the destructor away from the text
  // and leaves the builder ready for a new one.
  text_ = nullptr;
  length_ = capacity_ = 0;
  return text;
}

}  // namespace config
