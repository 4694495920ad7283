// SMBIOS structures of the platform's configuration tables (the 64-bit entry point
// first, then the 32-bit one), visited without reading outside the table.
#pragma once
#include "efi/types.h"

struct SmbiosStructure {
  const UINT8 *Bytes;    // the formatted area (header first)
  UINTN Length;          // of the formatted area, as its header says
  const UINT8 *Strings;  // the string set after it
  UINTN StringsSize;     // bytes of the string set, up to and with its double NUL
};

// Finds the table; FALSE when the platform publishes none or its entry point is damaged.
BOOLEAN OpenSmbiosTable(const UINT8 **Table, UINTN *Size);

// The structure at *Offset of the table; advances *Offset past it. FALSE at the end
// (type 127, or a structure that does not fit).
BOOLEAN NextSmbiosStructure(const UINT8 *Table, UINTN Size, UINTN *Offset, SmbiosStructure *Structure);

// The Number-th string (1-based) of the structure as a new pool text: number 0 gives an
// empty text, a number past the set gives MissingText. NULL when memory runs out.
CHAR16 *GetSmbiosString(const SmbiosStructure &Structure, UINT8 Number, const CHAR16 *MissingText);
