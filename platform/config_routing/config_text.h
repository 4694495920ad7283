// Reading and writing configuration strings: the <ConfigHdr> that routes a string
// (GUID=, NAME= and PATH= with hexadecimal values), the sections of a multi-part string
// (each begins with GUID=), hexadecimal numbers and byte runs, and a growing text.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/system_table.h"

namespace config {

// One part of a multi-part string: [Start, End), End at the "&GUID=" of the next part or
// at the NUL.
struct Section {
  const CHAR16 *Start;
  const CHAR16 *End;
};

// The part beginning at Start (which must read "GUID=").
Section SectionAt(const CHAR16 *Start);

// The routing header of a section, each value as its hexadecimal text.
struct Header {
  const CHAR16 *Guid;  // 32 digits
  const CHAR16 *Name;
  UINTN NameLength;  // digits, a multiple of 4
  const CHAR16 *Path;
  UINTN PathLength;  // digits, even
  const CHAR16 *After;  // the '&' that follows the header, or the section's end
};

// Reads the header at the start of a section; FALSE when it is not well formed.
bool ReadHeader(const Section &Part, Header *Out);

// Whether the header's values equal the given ones (hexadecimal digits compared without
// regard to case). A NULL Guid, Name or Path matches every value.
bool HeaderMatches(const Header &Head, const EFI_GUID *Guid, const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *Path);

// The PATH value's bytes as a new pool device path, checked to be well formed; NULL when
// it is not or memory is short.
EFI_DEVICE_PATH_PROTOCOL *HeaderDevicePath(const Header &Head);

// Whether Text at At begins with Tag.
bool StartsWith(const CHAR16 *At, const CHAR16 *End, const CHAR16 *Tag);

// Hexadecimal digits at At (up to End): their count, 0 when none.
UINTN HexDigits(const CHAR16 *At, const CHAR16 *End);
// The number the Count digits at At make; FALSE when it exceeds 64 bits.
bool HexNumber(const CHAR16 *At, UINTN Count, UINT64 *Value);
UINT8 HexValue(CHAR16 Digit);

// A text that grows as parts are added; the first failed addition sticks.
class TextBuilder {
 public:
  TextBuilder() = default;
  TextBuilder(const TextBuilder &) = delete;
  TextBuilder &operator=(const TextBuilder &) = delete;
  ~TextBuilder();

  void Add(const CHAR16 *Text, UINTN Length);
  void Add(const CHAR16 *Text);
  void AddHexByte(UINT8 Byte);
  bool Failed() const { return failed_; }
  UINTN Length() const { return length_; }
  // The text as a new pool string (an empty text too); NULL after a failure.
  CHAR16 *Take();

 private:
  bool Reserve(UINTN More);
  CHAR16 *text_ = nullptr;
  UINTN length_ = 0;
  UINTN capacity_ = 0;
  bool failed_ = false;
};

}  // namespace config
