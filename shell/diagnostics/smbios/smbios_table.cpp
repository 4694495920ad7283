#include "smbios_table.h"

UINTN SmbiosStructureSize(const SmbiosTable &Table, UINTN Offset) {
  if (Offset >= Table.Length || Table.Length - Offset < 4) return 0;
  const UINT8 *at = Table.Start + Offset;
  UINTN left = Table.Length - Offset;
  UINTN formatted = at[1];
  if (formatted < 4 || formatted > left) return 0;
  // The string area ends with two NULs in a row; with no strings it is just those two.
  for (UINTN i = formatted; i + 1 < left; ++i)
    if (at[i] == 0 && at[i + 1] == 0) return i + 2;
  return 0;
}

UINTN GetSmbiosStructure(const SmbiosTable &Table, UINT16 *Handle, SmbiosStructure *Structure, UINTN *Offset) {
  UINTN offset = 0;
  for (;;) {
    UINTN size = SmbiosStructureSize(Table, offset);
    if (size == 0) break;
    SmbiosStructure here{Table.Start + offset, size};
    if (here.Handle() == *Handle) {
      *Structure = here;
      if (Offset != nullptr) *Offset = offset;
      // Nothing follows the end of the table, nor a structure that is not whole: the zero
      // bytes past a table would read as handle 0 and start the walk again.
      UINTN next = offset + size;
      bool follows = here.Type() != SmbiosEndOfTable && SmbiosStructureSize(Table, next) != 0;
      *Handle = follows ? SmbiosRead16(Table.Start + next + 2) : SmbiosNoHandle;
      return 0;
    }
    offset += size;
  }
  *Handle = SmbiosNoHandle;
  return 131;
}

const CHAR8 *SmbiosStringAt(const SmbiosStructure &Structure, UINTN Number) {
  if (Number == 0) return nullptr;
  UINTN at = Structure.Length();
  // The last byte is the area's closing NUL; strings lie before it.
  while (at + 1 < Structure.Size && Structure.Data[at] != 0) {
    if (--Number == 0) return reinterpret_cast<const CHAR8 *>(Structure.Data + at);
    while (Structure.Data[at] != 0) ++at;
    ++at;
  }
  return nullptr;
}

BOOLEAN MeasureSmbios3Table(const UINT8 *Start, UINTN MaxSize, UINTN *Length, UINTN *Count) {
  SmbiosTable table{Start, MaxSize};
  UINTN offset = 0, count = 0;
  while (offset < MaxSize) {
    UINTN size = SmbiosStructureSize(table, offset);
    if (size == 0) return FALSE;
    ++count;
    offset += size;
    if (Start[offset - size] == SmbiosEndOfTable) break;
  }
  *Length = offset;
  *Count = count;
  return TRUE;
}
