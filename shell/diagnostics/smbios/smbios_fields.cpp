/*
 * Prints the fields of one SMBIOS structure, as captioned numbers, strings and dumps or as decoded
 * names. Methods that take an offset check with Has that the field lies in the structure and print
 * nothing if it does not. Those that take a raw value leave that check to the caller. Where a
 * value can be decoded, Words() chooses between descriptive text and plain hex.
 */
#include "smbios_fields.h"

#include <stdarg.h>

#include "shell/hii_print.h"

// Arguments are passed on unchecked, so their widths must match the format: 32-bit values for %x,
// 64-bit for %lx and %ld.
void SmbiosText(const CHAR16 *Format, ...) {
  va_list args;
  va_start(args, Format);
  RenderColourEscapes(AtCursor, AtCursor, Format, args);
  va_end(args);
}

// A null result becomes an empty string, so callers can hand it straight to %a.
const CHAR8 *SmbiosFields::StringNumber(UINTN Number) const {
  const CHAR8 *text = SmbiosStringAt(s_, Number);
  return text != nullptr ? text : "";
}

// Does no bounds check of its own, so callers run Has first with the same size. Any size other
// than 1, 2 or 4 is read as eight bytes.
UINT64 SmbiosFields::Read(UINTN Offset, UINTN Size) const {
  switch (Size) {
    case 1: return U8(Offset);
    case 2: return U16(Offset);
    case 4: return U32(Offset);
    default: return U64(Offset);
  }
}

// The byte at Offset is a string number, not text; StringNumber turns it into the string.
void SmbiosFields::String(const CHAR16 *Name, UINTN Offset) const {
  if (!Has(Offset, 1)) return;
  SmbiosText(u"%s", Name);
  SmbiosText(u": %a\n", StringNumber(U8(Offset)));
}

void SmbiosFields::Hex(const CHAR16 *Name, UINTN Offset, UINTN Size) const {
  if (!Has(Offset, Size)) return;
  SmbiosText(u"%s", Name);
  if (Size == 8) {
    SmbiosText(u": 0x%lx\n", Read(Offset, Size));
  } else {
    // Read returns 64 bits, so the value is narrowed to what %x takes from the argument list.
    SmbiosText(u": 0x%x\n", static_cast<UINT32>(Read(Offset, Size)));
  }
}

void SmbiosFields::Decimal(const CHAR16 *Name, UINTN Offset, UINTN Size) const {
  if (!Has(Offset, Size)) return;
  SmbiosText(u"%s", Name);
  SmbiosText(u": %ld\n", Read(Offset, Size));
}

void SmbiosFields::Dump(const CHAR16 *Name, UINTN Offset, UINTN Size) const {
  if (!Has(Offset, Size)) return;
  SmbiosText(u"Dump %s\r\nsize=%d:\r\n", Name, static_cast<UINT32>(Size));
  PrintHexDump(0, 0, Size, s_.Data + Offset);
}

void SmbiosFields::Value(const CHAR16 *Caption, SmbiosValueTable Table, UINT8 Raw) const {
  SmbiosText(u"%s", Caption);
  if (!Words()) {
    SmbiosText(u"0x%x\n", static_cast<UINT32>(Raw));
    return;
  }
  CHAR16 words[SmbiosValueNameRoom];
  LookupValueName(Table, Raw, words);
  SmbiosText(u"%s", words);
}

void SmbiosFields::ValueHii(UINT16 Caption, SmbiosValueTable Table, UINT8 Raw) const {
  SmbiosPrint(Caption);
  // The caption is already on screen from the token, so Value gets an empty one.
  Value(u"", Table, Raw);
}

void SmbiosFields::Bits(const CHAR16 *Caption, SmbiosBitTable Table, UINT64 Raw) const {
  SmbiosText(u"%s", Caption);
  if (!Words()) {
    SmbiosText(u"0x%lx\n", Raw);
    return;
  }
  PrintBitNames(Table, Raw);
}

void SmbiosFields::BitCaptions(SmbiosBitTable Table, UINT64 Raw) const {
  if (!Words()) {
    SmbiosText(u"0x%lx\n", Raw);
    return;
  }
  // Only rows whose bit is set print; row.Bit must stay below 64 for the shift to be defined.
  for (const SmbiosBitName &row : Table)
    if ((Raw & (1ull << row.Bit)) != 0) SmbiosText(u"%s", row.Text);
}

void PrintMemoryModuleSize(const SmbiosFields &Fields, UINT8 Size) {
  SmbiosPrint(SmbiosToken::MemorySize);
  if (!Fields.Words()) {
    SmbiosText(u"0x%x\n", static_cast<UINT32>(Size));
    return;
  }
  // The low seven bits are a power of two in MB, apart from three special codes, and the top bit
  // gives the bank connection. 0x89 gives 1 << 9, so 512 MB, double-bank.
  UINT8 value = Size & 0x7F;
  if (value == 0x7D) {
    SmbiosText(u" Memory Size Not determinable (Installed Size only)\r\n");
  } else if (value == 0x7E) {
    SmbiosText(u" Module is installed, but no memory has been enabled\r\n");
  } else if (value == 0x7F) {
    SmbiosText(u" Not installed\r\n");
  } else {
    // Sizes from 2^32 MB on do not fit the count.
    SmbiosText(u" Memory Size: %ld MB\r\n", 1ull << (value & 0x3F));
  }
  SmbiosText((Size & 0x80) != 0 ? u"The memory module has a Double-bank connection\r\n"
                                : u"The memory module has a Single-bank connection\r\n");
}

void PrintSystemManagementType(const SmbiosFields &Fields, UINT32 Type) {
  SmbiosPrint(SmbiosToken::ManagementType);
  if (!Fields.Words()) {
    SmbiosText(u"0x%x\n", Type);
  } else if ((Type & 0x80000000u) != 0) {
    SmbiosText(u"OEM assigned\r\n");
  } else if (Type <= 48) {
    CHAR16 words[SmbiosValueNameRoom];
    LookupValueName(SmbiosNames::ManagementTypes, static_cast<UINT8>(Type), words);
    SmbiosText(u"%s", words);
  } else if (Type >= 0x10000 && Type <= 0x1FFFF) {
    SmbiosText(u"A system-management probe or cooling device is out-of-range\r\n");
  } else {
    SmbiosText(u"Reserved for future assignment via this specification\r\n");
  }
}
