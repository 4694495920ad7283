#include "base/memory.h"

// The builtins become calls to memmove, memset and memcmp: the C library's on the host,
// base/runtime/memory_firmware.cpp on the firmware target.

VOID *CopyMem(VOID *Destination, const VOID *Source, UINTN Length) {
  if (Length == 0 || Destination == nullptr || Source == nullptr || Destination == Source) return Destination;
  return __builtin_memmove(Destination, Source, Length);
}

VOID *SetMem(VOID *Buffer, UINTN Length, UINT8 Value) {
  if (Length == 0 || Buffer == nullptr) return Buffer;
  return __builtin_memset(Buffer, Value, Length);
}

VOID *ZeroMem(VOID *Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

INTN CompareMem(const VOID *A, const VOID *B, UINTN Length) {
  if (Length == 0 || A == B) return 0;
  if (A == nullptr) return -1;
  if (B == nullptr) return 1;
  return __builtin_memcmp(A, B, Length);
}
