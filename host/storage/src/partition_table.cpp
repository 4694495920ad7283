/*
 * Finds the partitions of a disk through a caller's block reader, trusting nothing on the disk
 * until it has been checked. FindPartitions looks at sector 0 and takes the MBR slots, unless one
 * of them is protective; then it tries the GPT header at block 1 and after that the one at the
 * last block. ReadGptAt checks the header, then the entry array, then collects entries, and
 * DropDamaged removes those that conflict. No state is kept between calls.
 */
#include "partition_table.h"

#include <cstring>

namespace host::storage {

namespace {

constexpr uint8_t kProtectiveType = 0xEE;
constexpr size_t kMbrTable = 446;
// The last header field read sits at offset 88 and is 4 bytes long, so this minimum keeps every
// field under the header CRC.
constexpr size_t kGptHeaderMinimum = 92;
constexpr size_t kGptEntryMinimum = 128;
// Far above any real table (128 entries of 128 bytes), low enough to refuse nonsense.
constexpr uint64_t kGptEntriesLimit = 1 << 20;

// Copies instead of casting because MBR fields are not aligned: slot 0 has its first block at byte
// 454. The value comes out in host byte order, so this relies on a little-endian host.
template <typename T>
T Load(const uint8_t *bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// These types are containers for logical partitions, so their range is neither reported nor tested
// for overlap.
bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// Primary partitions only; the slots must lie on the disk and not overlap, or the
// sector is no partition table (a FAT boot sector carries 0x55AA too).
std::vector<Partition> ReadMbr(const std::vector<uint8_t> &sector, uint64_t block_count) {
  std::vector<Partition> found;
  for (uint32_t slot = 0; slot < 4; ++slot) {
    // Slot 3 starts at 446 + 48 = 494 and ends at 510, right where the 0x55 0xAA mark begins.
    const uint8_t *entry = &sector[kMbrTable + slot * 16];
    uint8_t type = entry[4];
    // Widened to 64 bits so that first + count below cannot wrap.
    uint64_t first = Load<uint32_t>(entry + 8);
    uint64_t count = Load<uint32_t>(entry + 12);
    if (type == 0 || count == 0 || IsExtended(type)) continue;
    // One bad slot discards the whole table, including slots already accepted.
    if (first == 0 || first + count > block_count) return {};
    for (const Partition &other : found)
      if (first < other.first_block + other.block_count && other.first_block < first + count) return {};
    Partition partition{};
    partition.number = slot + 1;
    partition.first_block = first;
    partition.block_count = count;
    std::memcpy(partition.signature, &sector[440], 4);
    partition.mbr_type = 1;
    partition.signature_type = 1;
    found.push_back(partition);
  }
  return found;
}

bool Overlap(uint64_t first, uint64_t count, uint64_t other_first, uint64_t other_count) {
  return first < other_first + other_count && other_first < first + count;
}

// Leaves out the entries a damaged table got wrong: every partition of an overlapping
// or duplicate pair (either could be the one meant), and any over the table's own blocks.
using BlockRanges = std::vector<std::pair<uint64_t, uint64_t>>;  // first block, count

// Compares each partition with the full found list, not with kept, so both members of a bad pair
// go whatever their order. Only the first reason is reported, and table blocks are tested before
// other partitions.
std::vector<Partition> DropDamaged(const std::vector<Partition> &found, const BlockRanges &table_blocks,
                                   std::vector<std::string> *refused) {
  std::vector<Partition> kept;
  for (const Partition &p : found) {
    std::string why;
    for (const auto &[first, count] : table_blocks)
      if (why.empty() && Overlap(p.first_block, p.block_count, first, count))
        why = count == 1 ? "covers the GPT header at block " + std::to_string(first)
                         : "covers the GPT entry array at blocks " + std::to_string(first) + "-" +
                               std::to_string(first + count - 1);
    for (const Partition &other : found) {
      if (!why.empty()) break;
      // Compared by address, as an entry equal in content is a duplicate to refuse, not the same
      // element.
      if (&other == &p) continue;
      if (std::memcmp(other.signature, p.signature, 16) == 0)
        why = "has the unique GUID of partition " + std::to_string(other.number);
      else if (Overlap(p.first_block, p.block_count, other.first_block, other.block_count))
        why = "overlaps partition " + std::to_string(other.number);
    }
    if (why.empty()) {
      kept.push_back(p);
    } else if (refused != nullptr) {
      refused->push_back("GPT partition " + std::to_string(p.number) + " (blocks " + std::to_string(p.first_block) +
                         "-" + std::to_string(p.first_block + p.block_count - 1) + ") " + why + ": refused");
    }
  }
  return kept;
}

// Reads the GPT whose header is at header_block. *out and *refused are untouched when it returns
// false, so a caller can try another header with the same vectors. A true result may still come
// with an empty *out.
bool ReadGptAt(const BlockReader &read_blocks, uint64_t header_block, uint64_t block_count, uint32_t block_size,
               std::vector<Partition> *out, std::vector<std::string> *refused) {
  std::vector<uint8_t> header(block_size);
  if (!read_blocks(header_block, 1, header.data())) return false;
  if (std::memcmp(header.data(), "EFI PART", 8) != 0) return false;
  uint32_t header_size = Load<uint32_t>(&header[12]);
  if (header_size < kGptHeaderMinimum || header_size > block_size) return false;
  uint32_t header_crc = Load<uint32_t>(&header[16]);
  // The header CRC is defined with its own field as zero, so the stored value is saved first and
  // then cleared.
  std::memset(&header[16], 0, 4);
  if (Crc32(header.data(), header_size) != header_crc) return false;
  // A header records its own block; one copied to another place fails here.
  if (Load<uint64_t>(&header[24]) != header_block) return false;
  uint64_t alternate_block = Load<uint64_t>(&header[32]);
  uint64_t first_usable = Load<uint64_t>(&header[40]);
  uint64_t last_usable = Load<uint64_t>(&header[48]);
  uint64_t entries_block = Load<uint64_t>(&header[72]);
  uint32_t entry_count = Load<uint32_t>(&header[80]);
  uint32_t entry_size = Load<uint32_t>(&header[84]);
  uint32_t entries_crc = Load<uint32_t>(&header[88]);
  if (entry_size < kGptEntryMinimum || entry_size % 8 != 0) return false;
  if (last_usable >= block_count || first_usable > last_usable) return false;
  // Multiplied in 64 bits so that a huge count or size reaches the limit test without wrapping.
  uint64_t entries_bytes = static_cast<uint64_t>(entry_count) * entry_size;
  if (entries_bytes > kGptEntriesLimit) return false;
  // Rounds up to whole blocks: 128 entries of 128 bytes are 16384 bytes, or 32 blocks of 512.
  uint64_t entries_blocks = (entries_bytes + block_size - 1) / block_size;
  // Subtracting, after the first test, avoids the overflow that entries_block + entries_blocks
  // could have.
  if (entries_block >= block_count || entries_blocks > block_count - entries_block) return false;

  std::vector<uint8_t> entries(entries_blocks * block_size);
  if (entries_blocks != 0 && !read_blocks(entries_block, entries_blocks, entries.data())) return false;
  // Covers the entry bytes only, not the padding up to the end of the last block.
  if (Crc32(entries.data(), entries_bytes) != entries_crc) return false;

  static const uint8_t kUnused[16] = {};
  out->clear();
  for (uint32_t index = 0; index < entry_count; ++index) {
    const uint8_t *entry = &entries[static_cast<size_t>(index) * entry_size];
    if (std::memcmp(entry, kUnused, 16) == 0) continue;
    uint64_t first = Load<uint64_t>(entry + 32);
    uint64_t last = Load<uint64_t>(entry + 40);
    if (first > last || first < first_usable || last > last_usable) continue;  // not a usable partition
    Partition partition{};
    // Numbered by table index, so skipped entries leave gaps and the other numbers stay the same.
    partition.number = index + 1;
    partition.first_block = first;
    // The last block is inclusive: 2048 to 4095 gives 2048 blocks.
    partition.block_count = last - first + 1;
    std::memcpy(partition.signature, entry + 16, 16);
    partition.mbr_type = 2;
    partition.signature_type = 2;
    out->push_back(partition);
  }
  // The blocks the table itself lives in: both headers, this header's entry array and
  // the other one's, which sits just before the backup header or just after the primary.
  BlockRanges table_blocks = {{0, 1}, {header_block, 1}};
  if (entries_blocks != 0) table_blocks.push_back({entries_block, entries_blocks});
  if (alternate_block < block_count && alternate_block != header_block) {
    table_blocks.push_back({alternate_block, 1});
    // The other array is assumed to be as long as this one. With 32 array blocks and a backup
    // header at block 999, it covers 967 to 998; seen from the backup with the primary at 1, it
    // covers 2 to 33.
    if (alternate_block > header_block && alternate_block >= entries_blocks && entries_blocks != 0)
      table_blocks.push_back({alternate_block - entries_blocks, entries_blocks});
    else if (alternate_block < header_block && entries_blocks != 0)
      table_blocks.push_back({alternate_block + 1, entries_blocks});
  }
  // The last block is where a backup header belongs, so it is protected even when neither header
  // names it.
  if (alternate_block != block_count - 1 && header_block != block_count - 1)
    table_blocks.push_back({block_count - 1, 1});
  *out = DropDamaged(*out, table_blocks, refused);
  return true;
}

}  // namespace

uint32_t Crc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones or zero, which applies the polynomial only when the bit shifted
    // out was 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

std::vector<Partition> FindPartitions(const BlockReader &read_blocks, uint64_t block_count, uint32_t block_size,
                                      std::vector<std::string> *refused) {
  // Bytes up to 511 are indexed below, and a second block is needed for block_count - 1 to be a
  // header apart from sector 0.
  if (block_count < 2 || block_size < 512) return {};
  std::vector<uint8_t> sector(block_size);
  if (!read_blocks(0, 1, sector.data())) return {};
  if (sector[510] != 0x55 || sector[511] != 0xAA) return {};
  bool protective = false;
  for (int slot = 0; slot < 4; ++slot)
    if (sector[kMbrTable + slot * 16 + 4] == kProtectiveType) protective = true;
  if (!protective) return ReadMbr(sector, block_count);

  std::vector<Partition> found;
  // The backup is read only if the primary fails its checks; a valid primary whose entries were
  // all refused still counts as the answer.
  if (ReadGptAt(read_blocks, 1, block_count, block_size, &found, refused)) return found;
  if (ReadGptAt(read_blocks, block_count - 1, block_count, block_size, &found, refused)) return found;
  return {};
}

}  // namespace host::storage
