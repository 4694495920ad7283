/*
 * Sums data as big-endian 16-bit words in a 64-bit accumulator and folds the carries back in, so
 * that callers can chain partial sums, the pseudo header's among them, and invert once at the end.
 */
#include "internet_checksum.h"

namespace internet {

namespace {
UINT32 Fold(UINT64 Sum) {
  while (Sum >> 16) Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return static_cast<UINT32>(Sum);
}
}  // namespace

UINT32 ChecksumAdd(UINT32 Sum, const VOID *Data, UINTN Length) {
  const UINT8 *bytes = static_cast<const UINT8 *>(Data);
  UINT64 sum = Sum;
  UINTN i = 0;
  for (; i + 1 < Length; i += 2) sum += (UINT32(bytes[i]) << 8) | bytes[i + 1];
  // An odd last byte is the high half of a word padded with zero: 01 02 03 sums to 0x0102 + 0x0300
  // = 0x0402.
  if (i < Length) sum += UINT32(bytes[i]) << 8;
  return Fold(sum);
}

UINT32 ChecksumAddAt(UINT32 Sum, const VOID *Data, UINTN Length, UINTN Offset) {
  UINT32 piece = ChecksumAdd(0, Data, Length);
  if (Offset & 1) piece = ((piece & 0xFF) << 8) | (piece >> 8);
  return Fold(UINT64(Sum) + piece);
}

UINT16 ChecksumFinish(UINT32 Sum) { return static_cast<UINT16>(~Fold(Sum) & 0xFFFF); }

UINT32 PseudoHeaderSum(const UINT8 Source[4], const UINT8 Destination[4], UINT8 Protocol, UINT32 Length) {
  UINT64 sum = ((UINT32(Source[0]) << 8) | Source[1]) + ((UINT32(Source[2]) << 8) | Source[3]) +
               ((UINT32(Destination[0]) << 8) | Destination[1]) + ((UINT32(Destination[2]) << 8) | Destination[3]) +
               Protocol + (Length >> 16) + (Length & 0xFFFF);
  return Fold(sum);
}

}  // namespace internet
