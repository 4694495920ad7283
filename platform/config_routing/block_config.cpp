// Conversions between a driver's byte block and OFFSET/WIDTH/VALUE strings.
#include "config_routing.h"
#include "config_text.h"

namespace config {

namespace {

// One "&OFFSET=..&WIDTH=..[&VALUE=..]" element at At; FALSE when it is not well formed.
struct Element {
  // Offset and Width count bytes of the block. ReadElement accepts no Width of 0 and no pair whose
  // sum wraps.
  UINT64 Offset;
  UINT64 Width;
  // Value and ValueDigits are filled only when the element is read WithValue; Value points into
  // the caller's string.
  const CHAR16 *Value;
  UINTN ValueDigits;
  const CHAR16 *End;
};

bool ReadElement(const CHAR16 *At, const CHAR16 *End, bool WithValue, Element *Out) {
  if (!StartsWith(At, End, u"&OFFSET=")) return false;
  At += 8;
  UINTN digits = HexDigits(At, End);
  if (digits == 0 || !HexNumber(At, digits, &Out->Offset)) return false;
  At += digits;
  if (!StartsWith(At, End, u"&WIDTH=")) return false;
  At += 7;
  digits = HexDigits(At, End);
  if (digits == 0 || !HexNumber(At, digits, &Out->Width) || Out->Width == 0) return false;
  At += digits;
  // Both numbers may use all 64 bits: offset FFFFFFFFFFFFFFFF with width 2 sums to 1, below the
  // offset, and is refused. The callers rely on this when they add the two without a check of
  // their own.
  if (Out->Offset + Out->Width < Out->Offset) return false;
  if (WithValue) {
    if (!StartsWith(At, End, u"&VALUE=")) return false;
    At += 7;
    digits = HexDigits(At, End);
    // No more digits than the width holds.
    if (digits == 0 || (digits + 1) / 2 > Out->Width) return false;
    Out->Value = At;
    Out->ValueDigits = digits;
    At += digits;
  }
  // Ending on the '&' or at End lets the caller pass Out->End straight back as the next At. Any
  // other character here, such as a stray letter, makes the element malformed.
  if (At != End && *At != u'&') return false;
  Out->End = At;
  return true;
}

}  // namespace

EFI_STATUS EFIAPI BlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigRequest,
                                const UINT8 *Block, UINTN BlockSize, EFI_STRING *Config, const CHAR16 **Progress) {
  if (!Progress || !Config) return EFI_INVALID_PARAMETER;
  *Progress = ConfigRequest;
  if (!ConfigRequest || !Block) return EFI_INVALID_PARAMETER;
  const Section part = SectionAt(ConfigRequest);
  Header header;
  if (!ReadHeader(part, &header)) return EFI_INVALID_PARAMETER;
  // A character left at part.End is the '&' of a second part. One block answers for one part, so
  // the string is refused with *Progress there.
  if (*part.End) {
    *Progress = part.End;
    return EFI_INVALID_PARAMETER;
  }
  TextBuilder out;
  out.Add(part.Start, static_cast<UINTN>(header.After - part.Start));
  for (const CHAR16 *at = header.After; at < part.End;) {
    Element element;
    *Progress = at;
    if (!ReadElement(at, part.End, false, &element)) return EFI_INVALID_PARAMETER;
    if (element.Offset + element.Width > BlockSize) return EFI_DEVICE_ERROR;
    out.Add(at, static_cast<UINTN>(element.End - at));
    out.Add(u"&VALUE=");
    // Width 2 over the bytes 34 12 gives VALUE=1234.
    for (UINT64 i = element.Width; i > 0; --i) out.AddHexByte(Block[element.Offset + i - 1]);
    at = element.End;
  }
  // The additions above are unchecked; one that failed shows up here as a null text.
  CHAR16 *text = out.Take();
  if (!text) return EFI_OUT_OF_RESOURCES;
  *Config = text;
  *Progress = part.End;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp, UINT8 *Block,
                                UINTN *BlockSize, const CHAR16 **Progress) {
  if (!Progress) return EFI_INVALID_PARAMETER;
  *Progress = ConfigResp;
  if (!ConfigResp || !Block || !BlockSize) return EFI_INVALID_PARAMETER;
  const Section part = SectionAt(ConfigResp);
  Header header;
  if (!ReadHeader(part, &header)) return EFI_INVALID_PARAMETER;
  if (*part.End) {
    *Progress = part.End;
    return EFI_INVALID_PARAMETER;
  }
  // Checked whole before a byte is written, so a refused string changes nothing.
  UINT64 needed = 0;
  for (const CHAR16 *at = header.After; at < part.End;) {
    Element element;
    if (!ReadElement(at, part.End, true, &element)) {
      *Progress = at;
      return EFI_INVALID_PARAMETER;
    }
    if (element.Offset + element.Width > needed) needed = element.Offset + element.Width;
    at = element.End;
  }
  if (needed > *BlockSize) {
    *BlockSize = static_cast<UINTN>(needed);
    return EFI_BUFFER_TOO_SMALL;
  }
  for (const CHAR16 *at = header.After; at < part.End;) {
    Element element;
    // The result can be ignored, since the first pass read the same elements from the same text.
    ReadElement(at, part.End, true, &element);
    // The digits are the value's bytes from the highest address down; missing high
    // digits are zeros.
    for (UINT64 i = 0; i < element.Width; ++i) {
      UINT8 byte = 0;
      for (UINTN half = 0; half < 2; ++half) {
        // Counted from the last digit: WIDTH=2 with VALUE=123 puts 3 and 2 into the first byte
        // (0x23) and 1 into the second (0x01).
        const UINT64 from_right = 2 * i + half;
        if (from_right < element.ValueDigits)
          byte |= static_cast<UINT8>(HexValue(element.Value[element.ValueDigits - 1 - from_right]) << (4 * half));
      }
      Block[element.Offset + i] = byte;
    }
    at = element.End;
  }
  *Progress = part.End;
  return EFI_SUCCESS;
}

}  // namespace config
