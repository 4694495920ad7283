// Little-endian field reads and writes at any offset of a node.
#pragma once
#include "efi/protocol/device_path.h"

namespace device_path {

// Gives access to a node as plain bytes and builds the wider fields from them, each width from two
// halves of the next smaller one, so neither alignment nor the machine's byte order matters. No
// function checks the offset against the node's length; the caller must stay inside it.
inline const UINT8 *NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *node) { return reinterpret_cast<const UINT8 *>(node); }
inline UINT8 *NodeBytes(EFI_DEVICE_PATH_PROTOCOL *node) { return reinterpret_cast<UINT8 *>(node); }

inline UINT8 ReadU8(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) { return NodeBytes(node)[offset]; }
inline UINT16 ReadU16(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  const UINT8 *p = NodeBytes(node) + offset;
  return static_cast<UINT16>(p[0] | (p[1] << 8));
}
inline UINT32 ReadU32(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  // The upper half is widened before the shift, since a UINT16 would be promoted to a signed int.
  return ReadU16(node, offset) | (static_cast<UINT32>(ReadU16(node, offset + 2)) << 16);
}
inline UINT64 ReadU64(const EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset) {
  // Without the cast, a 32-bit value would be shifted by its full width, which is undefined.
  return ReadU32(node, offset) | (static_cast<UINT64>(ReadU32(node, offset + 4)) << 32);
}

inline void WriteU8(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, UINT8 value) { NodeBytes(node)[offset] = value; }
inline void WriteU16(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, UINT16 value) {
  UINT8 *p = NodeBytes(node) + offset;
  p[0] = static_cast<UINT8>(value);
  p[1] = static_cast<UINT8>(value >> 8);
}
inline void WriteU32(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, UINT32 value) {
  // The low half goes first: 0x12345678 is stored as 78 56 34 12.
  WriteU16(node, offset, static_cast<UINT16>(value));
  WriteU16(node, offset + 2, static_cast<UINT16>(value >> 16));
}
inline void WriteU64(EFI_DEVICE_PATH_PROTOCOL *node, UINTN offset, UINT64 value) {
  WriteU32(node, offset, static_cast<UINT32>(value));
  WriteU32(node, offset + 4, static_cast<UINT32>(value >> 32));
}

}  // namespace device_path
