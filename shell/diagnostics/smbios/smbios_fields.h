// How the decoder prints the fields of one structure: every read is checked against the
// structure's formatted length, so a short structure is cut where it ends.
#pragma once
#include "smbios_names.h"
#include "smbios_view.h"

class SmbiosFields {
 public:
  SmbiosFields(const SmbiosTable &Table, const SmbiosStructure &Structure, UINT8 Level)
      : table_(Table), s_(Structure), level_(Level) {}

  UINT8 Level() const { return level_; }
  const SmbiosStructure &Structure() const { return s_; }
  // Whether the formatted area holds Size bytes at Offset.
  bool Has(UINTN Offset, UINTN Size) const { return Offset + Size <= s_.Length(); }
  UINT8 U8(UINTN Offset) const { return s_.Data[Offset]; }
  UINT16 U16(UINTN Offset) const { return SmbiosRead16(s_.Data + Offset); }
  UINT32 U32(UINTN Offset) const { return SmbiosRead32(s_.Data + Offset); }
  UINT64 U64(UINTN Offset) const { return SmbiosRead64(s_.Data + Offset); }
  // Versions: "from 2.n" and "above 2.n" of the table's entry point.
  bool From(UINT8 Major, UINT8 Minor) const {
    return table_.Major > Major || (table_.Major == Major && table_.Minor >= Minor);
  }
  bool Above(UINT8 Major, UINT8 Minor) const {
    return table_.Major > Major || (table_.Major == Major && table_.Minor > Minor);
  }
  // The Number-th string, "" when the structure has none such.
  const CHAR8 *StringNumber(UINTN Number) const;

  // Named fields: the name, then ": " and the value; nothing past the formatted area.
  void String(const CHAR16 *Name, UINTN Offset) const;
  void Hex(const CHAR16 *Name, UINTN Offset, UINTN Size) const;
  void Decimal(const CHAR16 *Name, UINTN Offset, UINTN Size) const;
  void Dump(const CHAR16 *Name, UINTN Offset, UINTN Size) const;
  // A caption, then the raw value (level 2) or its words.
  void Value(const CHAR16 *Caption, SmbiosValueTable Table, UINT8 Raw) const;
  void ValueHii(UINT16 Caption, SmbiosValueTable Table, UINT8 Raw) const;
  void Bits(const CHAR16 *Caption, SmbiosBitTable Table, UINT64 Raw) const;
  // Each set bit's caption on a line of its own (raw at level 2).
  void BitCaptions(SmbiosBitTable Table, UINT64 Raw) const;
  // Words rather than the raw value.
  bool Words() const { return level_ >= SHOW_DETAIL; }

 private:
  UINT64 Read(UINTN Offset, UINTN Size) const;
  const SmbiosTable &table_;
  SmbiosStructure s_;
  UINT8 level_;
};

// Plain text at the cursor.
void SmbiosText(const CHAR16 *Format, ...);

// The field decoders the structures share.
void PrintProcessorFamily(const SmbiosFields &Fields, UINT8 Family);
void PrintProcessorFamily2(const SmbiosFields &Fields, UINT16 Family);
void PrintMemoryModuleSize(const SmbiosFields &Fields, UINT8 Size);
void PrintSystemManagementType(const SmbiosFields &Fields, UINT32 Type);

// The event log of a type-15 structure, after its fields.
EFI_STATUS PrintEventLog(const SmbiosFields &Fields);
