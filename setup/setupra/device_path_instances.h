// Multi-instance device paths (the console variables, the hard-drive cache): instances
// are separated by End Instance nodes, the last ends with End Entire.
#pragma once
#include "efi/protocol/device_path.h"

// A pool copy of the instance at *Cursor (its end made End Entire) with its size (end
// node included); *Cursor moves to the next instance, NULL after the last. NULL (and
// *Cursor NULL) at the end or for a malformed path.
EFI_DEVICE_PATH_PROTOCOL *GetNextDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL **Cursor, UINTN *Size);
// A new path: Path (may be NULL) with Instance appended as its last instance.
EFI_DEVICE_PATH_PROTOCOL *AppendDevicePathInstance(const EFI_DEVICE_PATH_PROTOCOL *Path,
                                                   const EFI_DEVICE_PATH_PROTOCOL *Instance);
// TRUE when an instance of Path equals Instance byte for byte (end nodes left out).
BOOLEAN IsInstanceInPath(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Instance);
// A new path without the instances equal to Instance; NULL when none is left.
EFI_DEVICE_PATH_PROTOCOL *RemoveMatchingInstances(const EFI_DEVICE_PATH_PROTOCOL *Path,
                                                  const EFI_DEVICE_PATH_PROTOCOL *Instance);
// Bytes of the nodes of one instance before its end node; 0 when it is not well formed.
UINTN InstanceNodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Instance);
// Whether two single paths are the same nodes (sizes compared first).
BOOLEAN DevicePathsEqual(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B);
