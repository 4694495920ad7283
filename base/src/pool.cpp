/*
 * Wraps the firmware's pool services for callers that prefer a null result to a status. The other
 * allocating functions build on AllocatePool and let its null pass through CopyMem and ZeroMem,
 * which return a null destination unchanged. Buffers are given back with FreePool.
 */
#include "base/pool.h"

#include "base/ascii.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/string.h"

VOID *AllocatePool(UINTN Size) {
  VOID *buffer = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &buffer))) return nullptr;
  return buffer;
}

VOID *AllocateZeroPool(UINTN Size) { return ZeroMem(AllocatePool(Size), Size); }

VOID *AllocateCopyPool(UINTN Size, const VOID *Source) {
  if (Source == nullptr) return nullptr;
  return CopyMem(AllocatePool(Size), Source, Size);
}

// Gets the new buffer before releasing the old one, so on failure the caller still owns OldBuffer.
// Growing from 16 to 24 bytes copies 16 and zeroes 8.
VOID *ReallocatePool(UINTN OldSize, UINTN NewSize, VOID *OldBuffer) {
  VOID *buffer = AllocatePool(NewSize);
  if (buffer == nullptr) return nullptr;
  UINTN kept = OldBuffer == nullptr ? 0 : (OldSize < NewSize ? OldSize : NewSize);
  CopyMem(buffer, OldBuffer, kept);
  ZeroMem(static_cast<UINT8 *>(buffer) + kept, NewSize - kept);
  FreePool(OldBuffer);
  return buffer;
}

VOID FreePool(VOID *Buffer) {
  if (Buffer != nullptr && gBS != nullptr) gBS->FreePool(Buffer);
}

CHAR16 *StrDuplicate(const CHAR16 *String) {
  // A size of 0 means null or over-long; an empty string still has its terminator and is
  // duplicated.
  UINTN size = StrSize(String);
  return size == 0 ? nullptr : static_cast<CHAR16 *>(AllocateCopyPool(size, String));
}

CHAR8 *AsciiStrDuplicate(const CHAR8 *String) {
  UINTN size = AsciiStrSize(String);
  return size == 0 ? nullptr : static_cast<CHAR8 *>(AllocateCopyPool(size, String));
}
