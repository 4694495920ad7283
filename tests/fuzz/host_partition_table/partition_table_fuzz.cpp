// Arbitrary bytes as a disk image of 512-byte blocks (the last block short of a whole one
// is zero-filled). Whatever the tables say, every partition found must lie within the
// disk and hold at least one block, and no read may go past the image.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "partition_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr uint32_t kBlock = 512;
  std::vector<uint8_t> disk((size + kBlock - 1) / kBlock * kBlock, 0);
  if (size != 0) std::memcpy(disk.data(), data, size);
  const uint64_t blocks = disk.size() / kBlock;
  auto read = [&](uint64_t first, uint64_t count, void *buffer) {
    if (first > blocks || count > blocks - first) return false;
    std::memcpy(buffer, disk.data() + first * kBlock, count * kBlock);
    return true;
  };
  for (const host::storage::Partition &partition : host::storage::FindPartitions(read, blocks, kBlock)) {
    if (partition.block_count == 0 || partition.first_block >= blocks ||
        partition.block_count > blocks - partition.first_block)
      std::abort();
  }
  return 0;
}
