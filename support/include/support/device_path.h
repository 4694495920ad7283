// Device-path utilities: check, measure, walk, copy and join node sequences, and build
// the few nodes callers need. Every path returned is one pool block the caller frees.
#pragma once
#include "efi/protocol/device_path.h"

#define END_DEVICE_PATH_LENGTH 4
// Node lengths are 16-bit: no node, and so no file name in one, can be longer.
#define MAX_DEVICE_NODE_LENGTH 0xFFFF

// Nodes sit at any byte address: the length is read and written byte by byte.
inline UINT16 DeviceNodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return static_cast<UINT16>(Node->Length[0] | (Node->Length[1] << 8));
}
inline void SetDeviceNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 Length) {
  Node->Length[0] = static_cast<UINT8>(Length);
  Node->Length[1] = static_cast<UINT8>(Length >> 8);
}

// TRUE when every node before the End Entire node is at least 4 bytes long, that node is
// exactly 4, and all of it fits in MaximumSize bytes (0: no maximum). Nothing past the
// first node that breaks a rule is read.
BOOLEAN CheckDevicePathLengths(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, UINTN MaximumSize);

// The firmware's own copy (not to be freed), or NULL.
EFI_DEVICE_PATH_PROTOCOL *GetHandleDevicePath(EFI_HANDLE Handle);

BOOLEAN IsEndEntireNode(const EFI_DEVICE_PATH_PROTOCOL *Node);
BOOLEAN IsEndInstanceNode(const EFI_DEVICE_PATH_PROTOCOL *Node);
EFI_DEVICE_PATH_PROTOCOL *StepToNextNode(const EFI_DEVICE_PATH_PROTOCOL *Node);

// Bytes including the end node; 0 for NULL or a path that is not well formed.
UINTN GetDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);

void WriteEndEntireNode(VOID *Address);

EFI_DEVICE_PATH_PROTOCOL *DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL *First,
                                           const EFI_DEVICE_PATH_PROTOCOL *Second);
EFI_DEVICE_PATH_PROTOCOL *AppendDeviceNode(const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                           const EFI_DEVICE_PATH_PROTOCOL *Node);

// The handle's device path (none for a NULL handle) followed by one file-path node.
// NULL when the name does not fit in one node or memory runs out.
EFI_DEVICE_PATH_PROTOCOL *MakeFilePathForHandle(EFI_HANDLE Handle, const CHAR16 *FileName);

// A zeroed node with its header filled; NULL when Length < 4 or memory runs out.
EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length);
