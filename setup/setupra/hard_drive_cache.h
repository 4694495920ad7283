// Hard-drive short forms: the partition a HD() node names, found through the "HDDP"
// cache of partitions used before (most recent first, at most 12), else by connecting
// everything and looking at every Block I/O device.
#pragma once
#include "efi/protocol/device_path.h"

// The full path of the partition (ending at its HD node) for a path whose first node is
// a hard-drive node; NULL when none is found. The caller frees it.
EFI_DEVICE_PATH_PROTOCOL *FindPartitionForShortForm(const EFI_DEVICE_PATH_PROTOCOL *ShortForm);

inline constexpr UINTN kHardDriveCacheInstances = 12;
