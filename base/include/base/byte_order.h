// Byte swaps and reads and writes of multi-byte values at any address in a stated byte
// order (network headers are big-endian; UEFI records and both our targets are
// little-endian).
#pragma once
#include "efi/types.h"

// Converts between integers and byte sequences: the swaps reverse a value already in hand, while
// the reads and writes move one byte at a time through four templates. Because values are built
// and split by shifts, the result depends neither on the machine's own byte order nor on the
// buffer's alignment. The fixed-width functions at the end only choose a template and a width.
// Each read or write touches exactly sizeof(T) bytes and checks neither null nor length, so the
// caller must ensure the room.
constexpr UINT16 SwapBytes16(UINT16 Value) { return __builtin_bswap16(Value); }
constexpr UINT32 SwapBytes32(UINT32 Value) { return __builtin_bswap32(Value); }
constexpr UINT64 SwapBytes64(UINT64 Value) { return __builtin_bswap64(Value); }

namespace byte_order_detail {
template <typename T>
inline T ReadBigEndian(const VOID *Buffer) {
  const UINT8 *bytes = static_cast<const UINT8 *>(Buffer);
  T value = 0;
  // The first byte ends up highest: 0x12, 0x34 gives 0x12, then 0x1234. The cast is needed because
  // a UINT16 is widened to int by the shift.
  for (UINTN i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | bytes[i]);
  return value;
}
template <typename T>
inline T ReadLittleEndian(const VOID *Buffer) {
  const UINT8 *bytes = static_cast<const UINT8 *>(Buffer);
  T value = 0;
  // Starts at the last byte, the most significant one: 0x34, 0x12 also gives 0x1234. The index is
  // i - 1 because an unsigned i could never drop below 0 to end the loop.
  for (UINTN i = sizeof(T); i > 0; --i) value = static_cast<T>((value << 8) | bytes[i - 1]);
  return value;
}
template <typename T>
inline VOID WriteBigEndian(VOID *Buffer, T Value) {
  UINT8 *bytes = static_cast<UINT8 *>(Buffer);
  // Stores the low byte last, then shifts the next one down; Value is a local copy, so the
  // caller's is unchanged.
  for (UINTN i = sizeof(T); i > 0; --i, Value = static_cast<T>(Value >> 8)) bytes[i - 1] = static_cast<UINT8>(Value);
}
template <typename T>
inline VOID WriteLittleEndian(VOID *Buffer, T Value) {
  UINT8 *bytes = static_cast<UINT8 *>(Buffer);
  // 0x1234 is stored as 0x34, 0x12.
  for (UINTN i = 0; i < sizeof(T); ++i, Value = static_cast<T>(Value >> 8)) bytes[i] = static_cast<UINT8>(Value);
}
}  // namespace byte_order_detail

// The width is spelled out in the reads because T appears only in the return type and cannot be
// deduced.
inline UINT16 ReadBigEndian16(const VOID *Buffer) { return byte_order_detail::ReadBigEndian<UINT16>(Buffer); }
inline UINT32 ReadBigEndian32(const VOID *Buffer) { return byte_order_detail::ReadBigEndian<UINT32>(Buffer); }
inline UINT64 ReadBigEndian64(const VOID *Buffer) { return byte_order_detail::ReadBigEndian<UINT64>(Buffer); }
inline UINT16 ReadLittleEndian16(const VOID *Buffer) { return byte_order_detail::ReadLittleEndian<UINT16>(Buffer); }
inline UINT32 ReadLittleEndian32(const VOID *Buffer) { return byte_order_detail::ReadLittleEndian<UINT32>(Buffer); }
inline UINT64 ReadLittleEndian64(const VOID *Buffer) { return byte_order_detail::ReadLittleEndian<UINT64>(Buffer); }

// Here T is deduced from the Value parameter, so its declared type sets how many bytes are
// written; a wider argument loses its high bits first, 0x12345 being stored as 0x23, 0x45.
inline VOID WriteBigEndian16(VOID *Buffer, UINT16 Value) { byte_order_detail::WriteBigEndian(Buffer, Value); }
inline VOID WriteBigEndian32(VOID *Buffer, UINT32 Value) { byte_order_detail::WriteBigEndian(Buffer, Value); }
inline VOID WriteBigEndian64(VOID *Buffer, UINT64 Value) { byte_order_detail::WriteBigEndian(Buffer, Value); }
inline VOID WriteLittleEndian16(VOID *Buffer, UINT16 Value) { byte_order_detail::WriteLittleEndian(Buffer, Value); }
inline VOID WriteLittleEndian32(VOID *Buffer, UINT32 Value) { byte_order_detail::WriteLittleEndian(Buffer, Value); }
inline VOID WriteLittleEndian64(VOID *Buffer, UINT64 Value) { byte_order_detail::WriteLittleEndian(Buffer, Value); }
