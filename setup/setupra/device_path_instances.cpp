/*
 * Splits, joins, searches and filters device paths made of several instances, as the console
 * variables hold them. Reading goes through one bounded measuring walk, and
 * GetNextDevicePathInstance turns its result into a separate copy and moves the caller's cursor.
 * Searching and filtering loop over those copies and compare node bytes without the end node, so
 * it makes no difference whether an instance came first or last. Returned paths are new pool
 * memory that the caller frees; the inputs are left as they were.
 */
#include "device_path_instances.h"

#include "base/memory.h"
#include "base/guards.h"
#include "support/device_path.h"

namespace {

// Bytes from the cursor to the end of its instance (not counting the end node), or 0
// with *Last untouched when a node is malformed.
BOOLEAN MeasureInstance(const EFI_DEVICE_PATH_PROTOCOL *At, UINTN *Nodes, BOOLEAN *Last) {
  UINTN bytes = 0;
  for (const auto *node = At;;) {
    const UINT16 length = DeviceNodeLength(node);
    // A node header is 4 bytes, and a length of 0 would keep the walk in place. The limit of
    // 0x100000 bytes stops a walk through data without an end node.
    if (length < 4 || bytes > 0x100000) return FALSE;
    if (node->Type == 0x7F && (node->SubType == 0xFF || node->SubType == 0x01)) {
      if (length != 4) return FALSE;
      *Nodes = bytes;
      *Last = node->SubType == 0xFF;
      return TRUE;
    }
    bytes += length;
    node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(node) + length);
  }
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *GetNextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL **Cursor, UINTN *Size) {
  if (!Cursor || !*Cursor) return nullptr;
  UINTN nodes = 0;
  BOOLEAN last = FALSE;
  // A null cursor ends the caller's loop, but also marks the normal end; the null result is what
  // tells a failure.
  if (!MeasureInstance(*Cursor, &nodes, &last)) {
    *Cursor = nullptr;
    return nullptr;
  }
  auto *copy = static_cast<UINT8 *>(AllocatePool(nodes + END_DEVICE_PATH_LENGTH));
  if (!copy) {
    *Cursor = nullptr;
    return nullptr;
  }
  CopyMem(copy, *Cursor, nodes);
  WriteEndEntireNode(copy + nodes);
  if (Size) *Size = nodes + END_DEVICE_PATH_LENGTH;
  // With 18 node bytes the next instance starts at offset 22, past the 4-byte end node.
  const auto *next = reinterpret_cast<const UINT8 *>(*Cursor) + nodes + END_DEVICE_PATH_LENGTH;
  *Cursor = last ? nullptr : reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(next);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(copy);
}

UINTN InstanceNodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  UINTN nodes = 0;
  BOOLEAN last = FALSE;
  // 0 stands for a null, malformed or empty instance alike; callers that care must tell them
  // apart.
  return Instance && MeasureInstance(Instance, &nodes, &last) ? nodes : 0;
}

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL *Path,
                                                   const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  if (!Instance) return nullptr;
  const UINTN instanceSize = GetDevicePathSize(Instance);
  if (!instanceSize) return nullptr;
  if (!Path) return DuplicateDevicePath(Instance);
  const UINTN pathSize = GetDevicePathSize(Path);
  if (!pathSize) return nullptr;
  auto *joined = static_cast<UINT8 *>(AllocatePool(pathSize + instanceSize));
  if (!joined) return nullptr;
  CopyMem(joined, Path, pathSize);
  // The old last end node becomes an instance separator.
  joined[pathSize - END_DEVICE_PATH_LENGTH + 1] = 0x01;
  // Two paths of 22 bytes give 44. Byte 19, the subtype of the first end node, was made a
  // separator, and the second path's end node closes the whole.
  CopyMem(joined + pathSize, Instance, instanceSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(joined);
}

BOOLEAN IsInstanceInPath(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  const UINTN wanted = InstanceNodeBytes(Instance);
  // A measured 0 is accepted only for a truly empty instance, not for a malformed one.
  if (!Instance || (wanted == 0 && !IsEndEntireNode(Instance))) return FALSE;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = Path; cursor;) {
    UINTN size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> one(GetNextDevicePathInstance(&cursor, &size));
    if (!one) return FALSE;
    if (size - END_DEVICE_PATH_LENGTH == wanted && CompareMem(one.Get(), Instance, wanted) == 0) return TRUE;
  }
  return FALSE;
}

EFI_DEVICE_PATH_PROTOCOL *RemoveMatchingInstances(const EFI_DEVICE_PATH_PROTOCOL *Path,
                                                  const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  const UINTN wanted = InstanceNodeBytes(Instance);
  EFI_DEVICE_PATH_PROTOCOL *result = nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = Path; cursor;) {
    UINTN size = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> one(GetNextDevicePathInstance(&cursor, &size));
    if (!one) break;
    if (Instance && size - END_DEVICE_PATH_LENGTH == wanted && CompareMem(one.Get(), Instance, wanted) == 0) continue;
    EFI_DEVICE_PATH_PROTOCOL *joined = AppendDevicePathInstance(result, one.Get());
    // The joined path is a copy, so the old one is freed whether or not joining worked.
    FreePool(result);
    result = joined;
    if (!result) return nullptr;
  }
  // Null when every instance matched, and also when memory ran out.
  return result;
}

BOOLEAN DevicePathsEqual(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  const UINTN a = GetDevicePathSize(A), b = GetDevicePathSize(B);
  // Two paths of size 0 don't count as equal.
  return a && a == b && CompareMem(A, B, a) == 0;
}
