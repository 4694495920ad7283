// Partition discovery on a disk image: the primary partitions of an MBR, or the
// partitions of a GPT (primary header, else the backup at the last block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host::storage {

struct Partition {
  uint32_t number;  // 1-based: the MBR slot or the GPT entry index
  uint64_t first_block;
  uint64_t block_count;
  uint8_t signature[16];  // the MBR disk signature (4 bytes) or the partition's unique GUID
  uint8_t mbr_type;       // 1 PC-AT MBR, 2 GPT
  uint8_t signature_type; // 1 MBR signature, 2 GUID
};

// read_blocks(first, count, buffer) reads whole blocks; false on failure.
using BlockReader = std::function<bool(uint64_t first, uint64_t count, void *buffer)>;

// The CRC-32 of GPT headers and entry arrays.
uint32_t Crc32(const uint8_t *data, size_t size);

// Partitions in table order; none when the image holds no valid table. GPT entries that
// overlap another, share another's unique GUID, or cover a header or an entry array are
// left out, each with a line in *refused saying why.
std::vector<Partition> FindPartitions(const BlockReader &read_blocks, uint64_t block_count, uint32_t block_size,
                                      std::vector<std::string> *refused = nullptr);

}  // namespace host::storage
