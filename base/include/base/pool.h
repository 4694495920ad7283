// Pool memory from the firmware (EfiBootServicesData). Every allocation returns null on
// failure (or before the tables are known); the caller owns what it gets and gives it
// back with FreePool.
#pragma once
#include "base/math64.h"
#include "efi/types.h"

VOID *AllocatePool(UINTN Size);
VOID *AllocateZeroPool(UINTN Size);
// A pool copy of Size bytes of Source; null when Source is null.
VOID *AllocateCopyPool(UINTN Size, const VOID *Source);

// A buffer of NewSize bytes holding the first min(OldSize, NewSize) bytes of OldBuffer,
// the rest zeroed; OldBuffer is freed. A null OldBuffer just allocates. On failure null
// is returned and OldBuffer stays allocated and unchanged.
VOID *ReallocatePool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer);

// A null Buffer is ignored.
VOID FreePool(VOID *Buffer);

// Pool copies of strings; null for a null or over-long string or when memory runs out.
CHAR16 *StrDuplicate(const CHAR16 *String);
CHAR8 *AsciiStrDuplicate(const CHAR8 *String);

// Zeroed room for Count values of T, null when Count * sizeof(T) overflows. For records
// whose all-zero state is valid (plain records, LIST_ENTRY links, List heads); anything
// else is constructed in place.
template <typename T>
T *AllocateZeroPoolOf(UINTN Count = 1) {
  UINT64 size = 0;
  if (!MultU64x64Checked(Count, sizeof(T), &size)) return nullptr;
  return static_cast<T *>(AllocateZeroPool(size));
}
