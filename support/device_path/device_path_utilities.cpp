// Checking, measuring, copying and joining device paths.
#include "support/device_path.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"

namespace {

// Lengths count bytes while the node type has its own size, so offsets are taken on this byte view
// rather than on the node pointer.
const UINT8 *Bytes(const EFI_DEVICE_PATH_PROTOCOL *p) { return reinterpret_cast<const UINT8 *>(p); }

// Stands in for a path when both inputs of an append are null. The result is a pool block the
// caller owns, or null when the allocation fails.
EFI_DEVICE_PATH_PROTOCOL *NewEndOnlyPath() {
  VOID *block = AllocatePool(END_DEVICE_PATH_LENGTH);
  if (block) WriteEndEntireNode(block);
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(block);
}

}  // namespace

// Walks the nodes up to the end-entire node and refuses a path whose lengths cannot be followed. A
// MaximumSize of 0 means no limit; other values below the 4-byte end node cannot hold a path. With
// a maximum of 16, one 12-byte node passes, since the end node fills bytes 12 to 15, but a 13-byte
// node is refused.
BOOLEAN CheckDevicePathLengths(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, UINTN MaximumSize) {
  if (!DevicePath) return FALSE;
  if (MaximumSize != 0 && MaximumSize < END_DEVICE_PATH_LENGTH) return FALSE;
  const UINTN limit = MaximumSize == 0 ? ~static_cast<UINTN>(0) : MaximumSize;
  UINTN total = 0;
  const EFI_DEVICE_PATH_PROTOCOL *node = DevicePath;
  while (!IsEndEntireNode(node)) {
    UINTN length = DeviceNodeLength(node);
    // A length of 0 would leave the walk on the same node for ever, and 1 to 3 would step into the
    // node's own header.
    if (length < END_DEVICE_PATH_LENGTH) return FALSE;
    // Tested before the addition, because a wrapped total would slip under the limit below.
    if (total > ~static_cast<UINTN>(0) - length) return FALSE;
    total += length;
    // Leaves room for the end node, so the next header is inside the maximum.
    if (total > limit - END_DEVICE_PATH_LENGTH) return FALSE;
    node = StepToNextNode(node);
  }
  // The loop stops on type and subtype alone, so the end node's own length is still to be checked.
  return DeviceNodeLength(node) == END_DEVICE_PATH_LENGTH;
}

// The returned path still belongs to the handle: copy it before changing it, and do not free it.
// Null covers a null handle, boot services not yet set and a handle without the protocol.
EFI_DEVICE_PATH_PROTOCOL *GetHandleDevicePath(EFI_HANDLE Handle) {
  if (!Handle || !gBS) return nullptr;
  VOID *path = nullptr;
  if (gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, &path) != EFI_SUCCESS) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(path);
}

BOOLEAN IsEndEntireNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// Ends one instance of a multi-instance path. The walks here do not stop on it, so sizes and
// copies cover all instances.
BOOLEAN IsEndInstanceNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_INSTANCE_DEVICE_PATH_SUBTYPE;
}

// Trusts the node's length as it stands, so run CheckDevicePathLengths first on a path from
// outside.
EFI_DEVICE_PATH_PROTOCOL *StepToNextNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<UINT8 *>(Bytes(Node)) + DeviceNodeLength(Node));
}

// Size in bytes with the end node included; 0 means a null or malformed path, as even the shortest
// valid one measures 4.
UINTN GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (!CheckDevicePathLengths(DevicePath, 0)) return 0;
  const EFI_DEVICE_PATH_PROTOCOL *node = DevicePath;
  while (!IsEndEntireNode(node)) node = StepToNextNode(node);
  return static_cast<UINTN>(Bytes(node) - Bytes(DevicePath)) + END_DEVICE_PATH_LENGTH;
}

// Written byte by byte, so Address needs no alignment, which matters after nodes of odd length.
// The length is stored low byte first.
void WriteEndEntireNode(VOID *Address) {
  UINT8 *p = static_cast<UINT8 *>(Address);
  p[0] = END_DEVICE_PATH_TYPE;
  p[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  p[2] = END_DEVICE_PATH_LENGTH;
  p[3] = 0;
}

EFI_DEVICE_PATH_PROTOCOL *DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  UINTN size = GetDevicePathSize(DevicePath);
  if (size == 0) return nullptr;
  VOID *copy = AllocatePool(size);
  if (copy) CopyMem(copy, DevicePath, size);
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(copy);
}

// A null side counts as empty, but a malformed one makes the whole call fail with null. The inputs
// are left unchanged and the result is a new pool block.
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL *First,
                                           const EFI_DEVICE_PATH_PROTOCOL *Second) {
  if (!First) return Second ? DuplicateDevicePath(Second) : NewEndOnlyPath();
  if (!Second) return DuplicateDevicePath(First);
  UINTN firstSize = GetDevicePathSize(First);
  UINTN secondSize = GetDevicePathSize(Second);
  if (firstSize == 0 || secondSize == 0) return nullptr;
  UINT8 *joined = static_cast<UINT8 *>(AllocatePool(firstSize + secondSize - END_DEVICE_PATH_LENGTH));
  if (!joined) return nullptr;
  CopyMem(joined, First, firstSize);
  // Second starts on top of First's end node, leaving one end node in all: sizes 20 and 12 give 28
  // bytes, with Second copied to offset 16.
  CopyMem(joined + firstSize - END_DEVICE_PATH_LENGTH, Second, secondSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(joined);
}

EFI_DEVICE_PATH_PROTOCOL *AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                           const EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (!Node) return DevicePath ? DuplicateDevicePath(DevicePath) : NewEndOnlyPath();
  UINTN length = DeviceNodeLength(Node);
  // A node shorter than its header would have the end node written over its own length.
  if (length < END_DEVICE_PATH_LENGTH) return nullptr;
  // Wraps the lone node as a complete path so that AppendDevicePath can measure it. That call
  // copies the bytes, so the result does not point into this temporary block.
  PoolPtr<UINT8> single(static_cast<UINT8 *>(AllocatePool(length + END_DEVICE_PATH_LENGTH)));
  if (!single) return nullptr;
  CopyMem(single.Get(), Node, length);
  WriteEndEntireNode(single.Get() + length);
  return AppendDevicePath(DevicePath, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(single.Get()));
}

// When the handle has no device path, the result is the file node and end node alone.
EFI_DEVICE_PATH_PROTOCOL *MakeFilePathForHandle(EFI_HANDLE Handle, const CHAR16 *FileName) {
  if (!FileName) return nullptr;
  // The node's 16-bit length must hold the header and the name with its NUL.
  constexpr UINTN MaxNameCharacters = (MAX_DEVICE_NODE_LENGTH - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16) - 1;
  // Looking one character past the maximum is enough to tell a name that is too long, without
  // scanning the rest.
  UINTN characters = StrnLen(FileName, MaxNameCharacters + 1);
  if (characters > MaxNameCharacters) return nullptr;
  UINTN nameSize = (characters + 1) * sizeof(CHAR16);
  UINTN nodeLength = SIZE_OF_FILEPATH_DEVICE_PATH + nameSize;

  PoolPtr<UINT8> file(static_cast<UINT8 *>(AllocatePool(nodeLength + END_DEVICE_PATH_LENGTH)));
  if (!file) return nullptr;
  auto *node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(file.Get());
  node->Type = MEDIA_DEVICE_PATH;
  node->SubType = MEDIA_FILEPATH_DP;
  SetDeviceNodeLength(node, static_cast<UINT16>(nodeLength));
  CopyMem(file.Get() + SIZE_OF_FILEPATH_DEVICE_PATH, FileName, nameSize);
  WriteEndEntireNode(file.Get() + nodeLength);
  return AppendDevicePath(GetHandleDevicePath(Handle), node);
}

// Gives a bare node with a zeroed body and no end node, so it is not a path until AppendDeviceNode
// or the like adds one.
EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  if (Length < END_DEVICE_PATH_LENGTH) return nullptr;
  auto *node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateZeroPool(Length));
  if (!node) return nullptr;
  node->Type = Type;
  node->SubType = SubType;
  SetDeviceNodeLength(node, Length);
  return node;
}
