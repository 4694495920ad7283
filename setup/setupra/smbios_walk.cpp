/*
 * Locates the SMBIOS table, steps through its structures by offset and copies out their strings. A
 * caller opens the table, starts the offset at 0 and calls NextSmbiosStructure until it returns
 * FALSE. The structures handed back point into the table and own nothing, while each text from
 * GetSmbiosString is the caller's to free.
 */
#include "smbios_walk.h"

#include "base/memory.h"
#include "base/pool.h"
#include "efi/configuration_tables.h"
#include "support/configuration_table.h"

namespace {

// Joins little-endian bytes one by one, so the field need not be aligned. The cast keeps the top
// byte from being shifted into an int's sign bit.
UINT32 Read32(const UINT8 *At) { return At[0] | At[1] << 8 | At[2] << 16 | static_cast<UINT32>(At[3]) << 24; }
UINT64 Read64(const UINT8 *At) { return Read32(At) | static_cast<UINT64>(Read32(At + 4)) << 32; }

}  // namespace

BOOLEAN OpenSmbiosTable(const UINT8 **Table, UINTN *Size) {
  VOID *entry = nullptr;
  if (LookupConfigurationTable(&gEfiSmbios3TableGuid, &entry) == EFI_SUCCESS && entry) {
    const auto *e = static_cast<const UINT8 *>(entry);
    // Byte 6 is the entry point's length; 0x18 bytes just cover the 64-bit address at 0x10.
    if (CompareMem(e, "_SM3_", 5) == 0 && e[6] >= 0x18) {
      const UINT64 address = Read64(e + 0x10);
      // This entry point gives a maximum size, so the structures may end earlier, at type 127.
      const UINT32 size = Read32(e + 0x0C);
      if (address && size) {
        *Table = reinterpret_cast<const UINT8 *>(static_cast<UINTN>(address));
        *Size = size;
        return TRUE;
      }
    }
  }
  if (LookupConfigurationTable(&gEfiSmbiosTableGuid, &entry) == EFI_SUCCESS && entry) {
    const auto *e = static_cast<const UINT8 *>(entry);
    if (CompareMem(e, "_SM_", 4) == 0 && e[5] >= 0x1F && CompareMem(e + 0x10, "_DMI_", 5) == 0) {
      const UINT32 address = Read32(e + 0x18);
      const UINT16 size = static_cast<UINT16>(e[0x16] | e[0x17] << 8);
      if (address && size) {
        *Table = reinterpret_cast<const UINT8 *>(static_cast<UINTN>(address));
        *Size = size;
        return TRUE;
      }
    }
  }
  return FALSE;
}

BOOLEAN NextSmbiosStructure(const UINT8 *Table, UINTN Size, UINTN *Offset, SmbiosStructure *Structure) {
  const UINTN at = *Offset;
  if (at >= Size || Size - at < 4) return FALSE;
  const UINT8 type = Table[at];
  const UINT8 length = Table[at + 1];
  if (length < 4 || length > Size - at) return FALSE;
  // The string set ends with two NULs in a row (an empty set is just those two).
  UINTN end = at + length;
  // With a 4-byte structure at offset 0 followed by 'A', 0, 0, end stops at 5, StringsSize is 3
  // and the next offset is 7.
  for (;;) {
    if (end + 1 >= Size) return FALSE;
    if (Table[end] == 0 && Table[end + 1] == 0) break;
    ++end;
  }
  // Like the other failures, this leaves *Offset and *Structure unchanged.
  if (type == 127) return FALSE;
  Structure->Bytes = Table + at;
  Structure->Length = length;
  Structure->Strings = Table + at + length;
  Structure->StringsSize = end + 2 - (at + length);
  *Offset = end + 2;
  return TRUE;
}

CHAR16 *GetSmbiosString(const SmbiosStructure &Structure, UINT8 Number, const CHAR16 *MissingText) {
  if (Number == 0) return StrDuplicate(u"");
  const UINT8 *s = Structure.Strings;
  const UINT8 *end = Structure.Strings + Structure.StringsSize;
  for (UINT8 n = 1; s < end && *s; ++n) {
    const UINT8 *stop = s;
    while (stop < end && *stop) ++stop;
    if (n == Number) {
      const UINTN length = static_cast<UINTN>(stop - s);
      auto *text = static_cast<CHAR16 *>(AllocatePool((length + 1) * sizeof(CHAR16)));
      if (!text) return nullptr;
      for (UINTN i = 0; i < length; ++i) text[i] = s[i];
      text[length] = 0;
      return text;
    }
    s = stop + 1;
  }
  return StrDuplicate(MissingText);
}
