// One SMBIOS structure table and the walk over it. Every step stays inside the table:
// a structure counts only when its formatted area and its strings, double NUL included,
// lie whole inside the table's length.
#pragma once
#include "efi/types.h"

constexpr UINT16 SmbiosNoHandle = 0xFFFF;
constexpr UINT8 SmbiosEndOfTable = 127;

struct SmbiosTable {
  const UINT8 *Start = nullptr;
  UINTN Length = 0;
  UINT8 Major = 0;  // the entry point's version, which gates later fields
  UINT8 Minor = 0;
};

// One structure: Size counts its formatted area, its strings and the double NUL.
struct SmbiosStructure {
  const UINT8 *Data = nullptr;
  UINTN Size = 0;
  UINT8 Type() const { return Data[0]; }
  UINT8 Length() const { return Data[1]; }
  UINT16 Handle() const { return static_cast<UINT16>(Data[2] | Data[3] << 8); }
};

// The size of the structure at Offset, or 0 when it does not lie whole in the table
// (a formatted length below the 4-byte header, strings without their end).
UINTN SmbiosStructureSize(const SmbiosTable &Table, UINTN Offset);

// Searches the table from its start for the structure with *Handle. Found: *Structure,
// *Offset (from the table start, when not null) and in *Handle the next structure's
// handle, SmbiosNoHandle when no whole structure follows inside the table or this one
// ends it; 0 is returned. Not found:
// *Handle SmbiosNoHandle and 131.
UINTN GetSmbiosStructure(const SmbiosTable &Table, UINT16 *Handle, SmbiosStructure *Structure, UINTN *Offset);

// The Number-th string (from 1) of the structure, or null when its string area ends first.
const CHAR8 *SmbiosStringAt(const SmbiosStructure &Structure, UINTN Number);

// A 3.0 table's length: the structures up to and including the end-of-table one, inside
// MaxSize. FALSE when a structure is damaged or runs past MaxSize.
BOOLEAN MeasureSmbios3Table(const UINT8 *Start, UINTN MaxSize, UINTN *Length, UINTN *Count);

// Little-endian fields of a structure or an entry point.
inline UINT16 SmbiosRead16(const UINT8 *At) { return static_cast<UINT16>(At[0] | At[1] << 8); }
inline UINT32 SmbiosRead32(const UINT8 *At) {
  return static_cast<UINT32>(At[0]) | static_cast<UINT32>(At[1]) << 8 | static_cast<UINT32>(At[2]) << 16 |
         static_cast<UINT32>(At[3]) << 24;
}
inline UINT64 SmbiosRead64(const UINT8 *At) {
  return SmbiosRead32(At) | static_cast<UINT64>(SmbiosRead32(At + 4)) << 32;
}
