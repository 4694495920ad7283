/*
 * Writes an empty GPT disk image to a host file. CreateGptDiskImage lays the partitions out in
 * order in one entry table, then writes that table twice, at the front and the back of the disk.
 * Header builds the two matching headers, which point at each other and carry the table's
 * checksum, so the table must be complete before either is made.
 */
#include "host/disk_image_file.h"

#include <cstring>
#include <fstream>

#include "partition_table.h"

namespace host {

namespace {

constexpr uint64_t kBlock = 512;
constexpr uint32_t kEntries = 128;
constexpr uint32_t kEntrySize = 128;
// 128 entries of 128 bytes are 16384 bytes, or 32 blocks, so the first usable block is 2 + 32 =
// 34.
constexpr uint64_t kEntryBlocks = kEntries * kEntrySize / kBlock;
constexpr uint64_t kAlignment = 2048;

template <typename T>
void Put(std::vector<uint8_t> &bytes, size_t at, T value) {
  // Copied bytewise because a field may sit at an offset not aligned for T; the caller keeps at +
  // sizeof value inside the vector.
  std::memcpy(&bytes[at], &value, sizeof value);
}

std::vector<uint8_t> Header(uint64_t own, uint64_t alternate, uint64_t entries_at, uint64_t total_blocks,
                            const EFI_GUID &disk, uint32_t entries_crc) {
  std::vector<uint8_t> header(kBlock, 0);
  std::memcpy(header.data(), "EFI PART", 8);
  Put<uint32_t>(header, 8, 0x00010000);
  Put<uint32_t>(header, 12, 92);
  Put<uint64_t>(header, 24, own);
  Put<uint64_t>(header, 32, alternate);
  Put<uint64_t>(header, 40, 2 + kEntryBlocks);
  Put<uint64_t>(header, 48, total_blocks - 2 - kEntryBlocks);
  std::memcpy(&header[56], &disk, 16);
  Put<uint64_t>(header, 72, entries_at);
  Put<uint32_t>(header, 80, kEntries);
  Put<uint32_t>(header, 84, kEntrySize);
  Put<uint32_t>(header, 88, entries_crc);
  // Must come last: the checksum covers all 92 header bytes, with its own field still zero.
  Put<uint32_t>(header, 16, storage::Crc32(header.data(), 92));
  return header;
}

}  // namespace

bool CreateGptDiskImage(const std::filesystem::path &file, uint64_t total_blocks,
                        const std::vector<NewPartition> &partitions, std::string *error) {
  if (partitions.size() > kEntries) {
    *error = "disk image " + file.string() + ": too many partitions";
    return false;
  }
  std::vector<uint8_t> entries(kEntries * kEntrySize, 0);
  uint64_t next = kAlignment;
  // With 8192 blocks the last usable one is 8158: the backup table takes 8159 to 8190 and the
  // backup header 8191. A disk too small for the tables gives 0, which refuses any partition.
  uint64_t last_usable = total_blocks > 2 + kEntryBlocks ? total_blocks - 2 - kEntryBlocks : 0;
  for (size_t i = 0; i < partitions.size(); ++i) {
    const NewPartition &partition = partitions[i];
    if (partition.blocks == 0 || next + partition.blocks - 1 > last_usable) {
      *error = "disk image " + file.string() + ": the partitions do not fit";
      return false;
    }
    size_t at = i * kEntrySize;
    std::memcpy(&entries[at], &partition.type, 16);
    std::memcpy(&entries[at + 16], &partition.unique, 16);
    Put<uint64_t>(entries, at + 32, next);
    Put<uint64_t>(entries, at + 40, next + partition.blocks - 1);
    // 36 characters from offset 56 end exactly at byte 128, so a longer name is cut rather than
    // running into the next entry.
    for (size_t c = 0; c < partition.name.size() && c < 36; ++c) Put<char16_t>(entries, at + 56 + c * 2, partition.name[c]);
    // Rounds up to the next multiple of 2048: 100 blocks at 2048 end before 2148, so the next
    // partition starts at 4096.
    next = (next + partition.blocks + kAlignment - 1) / kAlignment * kAlignment;
  }

  // Fixed from the image's size, so the same disk comes out every time.
  EFI_GUID disk{static_cast<UINT32>(total_blocks), 0x4448, 0x4953, {0x8B, 0x4D, 0x48, 0x4F, 0x53, 0x54, 0x44, 0x4B}};
  uint32_t entries_crc = storage::Crc32(entries.data(), entries.size());
  std::vector<uint8_t> mbr(kBlock, 0);
  mbr[446 + 4] = 0xEE;  // one protective partition over the whole disk
  Put<uint32_t>(mbr, 446 + 8, 1);
  // The MBR field has 32 bits, so a larger disk is entered as the maximum.
  Put<uint32_t>(mbr, 446 + 12, static_cast<uint32_t>(total_blocks - 1 > 0xFFFFFFFF ? 0xFFFFFFFF : total_blocks - 1));
  mbr[510] = 0x55;
  mbr[511] = 0xAA;

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  auto put = [&out](uint64_t block, const std::vector<uint8_t> &bytes) {
    out.seekp(static_cast<std::streamoff>(block * kBlock));
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  put(0, mbr);
  put(1, Header(1, total_blocks - 1, 2, total_blocks, disk, entries_crc));
  put(2, entries);
  put(total_blocks - 1 - kEntryBlocks, entries);
  put(total_blocks - 1, Header(total_blocks - 1, 1, total_blocks - 1 - kEntryBlocks, total_blocks, disk, entries_crc));
  out.close();
  // Tested after close, since buffered bytes may fail only then; a failed open shows up here too.
  if (!out) {
    *error = "disk image " + file.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace host
