// Device paths of the storage devices: PciRoot(0x0)/Pci(0x1,0x0)/Sata(port,0xFFFF,0x0),
// then an HD node for a partition (or a folder volume, which stands in for one).
#pragma once

#include <cstdint>
#include <vector>

#include "partition_table.h"

namespace host::storage {

std::vector<uint8_t> DiskDevicePath(uint16_t port);
std::vector<uint8_t> PartitionDevicePath(uint16_t port, const Partition &partition);

// A folder volume looks like the first GPT partition of its own disk; its signature is
// fixed by the port, so the path stays the same from run to run.
Partition FolderVolumePartition(uint16_t port);

}  // namespace host::storage
