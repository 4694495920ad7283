// Disk images: Block I/O and Disk I/O on the whole disk and on each partition of a
// generated MBR or GPT image, with the partitions' device paths.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "efi/protocol/block_io.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/disk_io.h"
#include "host/core.h"
#include "host/disk_image_file.h"
#include "host/storage.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlock = 512;

// Copies the value in host byte order, which is the little-endian order of MBR and GPT fields on a
// little-endian host.
void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
void Put64(std::vector<uint8_t> &bytes, size_t at, uint64_t value) { std::memcpy(&bytes[at], &value, 8); }

// A disk image built in memory block by block.
struct Image {
  explicit Image(uint64_t blocks) : bytes(blocks * kBlock, 0) {}
  std::vector<uint8_t> bytes;
  uint64_t blocks() const { return bytes.size() / kBlock; }
  // Fills one of the four slots, 0 to 3, and leaves the others alone, so several calls build up a
  // table. The signature is rewritten each time, so calls on one image should pass the same value.
  void Mbr(uint32_t disk_signature, int slot, uint8_t type, uint32_t first, uint32_t count) {
    Put32(bytes, 440, disk_signature);
    size_t entry = 446 + slot * 16;
    bytes[entry + 4] = type;
    Put32(bytes, entry + 8, first);
    Put32(bytes, entry + 12, count);
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
  }
  // A GPT header at header_lba with 128 entries of 128 bytes at entries_lba.
  void Gpt(uint64_t header_lba, uint64_t alternate_lba, uint64_t entries_lba,
           const std::vector<std::vector<uint8_t>> &entries, uint64_t last_usable = 0) {
    // The array takes 128 * 128 = 16384 bytes, or 32 blocks. An empty element leaves its entry
    // zeroed, which marks it unused but keeps the numbers of later entries.
    std::vector<uint8_t> table(128 * 128, 0);
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].empty()) std::memcpy(&table[i * 128], entries[i].data(), 128);
    std::memcpy(&bytes[entries_lba * kBlock], table.data(), table.size());
    std::vector<uint8_t> header(kBlock, 0);
    std::memcpy(header.data(), "EFI PART", 8);
    Put32(header, 8, 0x00010000);
    Put32(header, 12, 92);
    Put64(header, 24, header_lba);
    Put64(header, 32, alternate_lba);
    Put64(header, 40, 34);
    // By default the last 33 blocks are kept for the backup: on 16384 blocks the last usable one
    // is 16350, the entries take 16351 to 16382 and the header 16383.
    Put64(header, 48, last_usable != 0 ? last_usable : blocks() - 34);
    Put64(header, 72, entries_lba);
    Put32(header, 80, 128);
    Put32(header, 84, 128);
    Put32(header, 88, static_cast<uint32_t>(crc32(0, table.data(), table.size())));
    // Must come after all other fields, the entry array's CRC included, and while bytes 16 to 19
    // are still 0, since the header's CRC is defined with its own field zeroed.
    Put32(header, 16, static_cast<uint32_t>(crc32(0, header.data(), 92)));
    std::memcpy(&bytes[header_lba * kBlock], header.data(), kBlock);
  }
  // The last block is inclusive, so 2048 to 4095 is 2048 blocks. Each GUID is one byte repeated 16
  // times, and a non-zero type byte marks the entry as used.
  static std::vector<uint8_t> Entry(uint8_t type_byte, uint8_t unique_byte, uint64_t first, uint64_t last) {
    std::vector<uint8_t> entry(128, 0);
    std::memset(&entry[0], type_byte, 16);
    std::memset(&entry[16], unique_byte, 16);
    Put64(entry, 32, first);
    Put64(entry, 40, last);
    return entry;
  }
};

class DiskImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/disk-test-XXXXXX";
    top_ = mkdtemp(pattern);
    path_ = top_ / "disk.img";
  }
  void TearDown() override {
    // Drops the storage before its image file and directory are removed.
    storage_.reset();
    fs::remove_all(top_);
  }
  // Writes the image to path_ and attaches it, filling handles_ with the whole disk at index 0 and
  // its partitions after it. A failed ASSERT leaves only this helper, so the calling test still
  // runs on.
  void Attach(const Image &image, bool read_only = false) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before AddDisk opens it.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char *>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    storage_ = std::make_unique<host::Storage>(core_.BootServices());
    std::string error;
    ASSERT_EQ(storage_->AddDisk({path_, read_only}, &handles_, &error), EFI_SUCCESS) << error;
  }
  void *Find(EFI_HANDLE handle, const EFI_GUID &protocol) {
    void *interface = nullptr;
    core_.BootServices()->HandleProtocol(handle, &protocol, &interface);
    return interface;
  }
  EFI_BLOCK_IO_PROTOCOL *BlockIo(size_t index) {
    return static_cast<EFI_BLOCK_IO_PROTOCOL *>(Find(handles_.at(index), gEfiBlockIoProtocolGuid));
  }
  EFI_DISK_IO_PROTOCOL *DiskIo(size_t index) {
    return static_cast<EFI_DISK_IO_PROTOCOL *>(Find(handles_.at(index), gEfiDiskIoProtocolGuid));
  }
  // The node after PciRoot/Pci/Sata, or null when the path ends there.
  const uint8_t *NodeAfterController(size_t index) {
    auto *path = static_cast<const uint8_t *>(Find(handles_.at(index), gEfiDevicePathProtocolGuid));
    EXPECT_EQ(path[12 + 6], MESSAGING_DEVICE_PATH);
    EXPECT_EQ(path[12 + 6 + 1], MSG_SATA_DP);
    // The PciRoot node takes 12 bytes, Pci 6 and Sata 10, so the next node starts at byte 28.
    const uint8_t *next = path + 12 + 6 + 10;
    return next[0] == END_DEVICE_PATH_TYPE ? nullptr : next;
  }
  HARDDRIVE_DEVICE_PATH HardDrive(size_t index) {
    HARDDRIVE_DEVICE_PATH hd{};
    const uint8_t *node = NodeAfterController(index);
    EXPECT_NE(node, nullptr);
    // Device path nodes are packed and may be unaligned, so the node is copied rather than cast.
    // Without a node the zeroed struct is returned, and the test fails without reading through
    // null.
    if (node) std::memcpy(&hd, node, sizeof hd);
    return hd;
  }

  // Declared before storage_ and so destroyed after it, which keeps the boot services alive for as
  // long as the storage that was given them.
  host::Core core_;
  fs::path top_;
  fs::path path_;
  std::unique_ptr<host::Storage> storage_;
  std::vector<EFI_HANDLE> handles_;
};

TEST_F(DiskImageTest, MbrPrimaryPartitionsEachGetAHandle) {
  Image image(16384);
  image.Mbr(0x12345678, 0, 0x0C, 2048, 4096);
  // Slot 1 stays empty, so the second partition handle must report number 3: the number follows
  // the slot, not the position in handles_.
  image.Mbr(0x12345678, 2, 0x83, 8192, 2048);
  image.bytes[2048 * kBlock] = 0xA1;  // the first byte of the first partition
  Attach(image);
  ASSERT_EQ(handles_.size(), 3u);

  EFI_BLOCK_IO_PROTOCOL *disk = BlockIo(0);
  EXPECT_EQ(disk->Media->LastBlock, 16383u);
  EXPECT_EQ(disk->Media->BlockSize, 512u);
  EXPECT_EQ(disk->Media->LogicalPartition, FALSE);
  EXPECT_EQ(NodeAfterController(0), nullptr);

  struct Expected {
    uint32_t number;
    uint64_t start;
    uint64_t size;
  } expected[] = {{1, 2048, 4096}, {3, 8192, 2048}};
  for (size_t i = 0; i < 2; ++i) {
    HARDDRIVE_DEVICE_PATH hd = HardDrive(i + 1);
    EXPECT_EQ(hd.Header.Type, MEDIA_DEVICE_PATH);
    EXPECT_EQ(hd.Header.SubType, MEDIA_HARDDRIVE_DP);
    EXPECT_EQ(hd.PartitionNumber, expected[i].number);
    EXPECT_EQ(hd.PartitionStart, expected[i].start);
    EXPECT_EQ(hd.PartitionSize, expected[i].size);
    EXPECT_EQ(hd.MBRType, MBR_TYPE_PCAT);
    EXPECT_EQ(hd.SignatureType, SIGNATURE_TYPE_MBR);
    uint32_t signature;
    // The Signature field has 16 bytes, of which an MBR disk signature fills the first four.
    std::memcpy(&signature, hd.Signature, 4);
    EXPECT_EQ(signature, 0x12345678u);
    // Block numbers count from the partition's own start, so 4096 blocks end at 4095 wherever the
    // partition lies on the disk.
    EXPECT_EQ(BlockIo(i + 1)->Media->LastBlock, expected[i].size - 1);
    EXPECT_EQ(BlockIo(i + 1)->Media->LogicalPartition, TRUE);
  }

  // A partition's block 0 is its first block on the disk.
  std::vector<uint8_t> block(kBlock);
  EFI_BLOCK_IO_PROTOCOL *first = BlockIo(1);
  ASSERT_EQ(first->ReadBlocks(first, first->Media->MediaId, 0, kBlock, block.data()), EFI_SUCCESS);
  EXPECT_EQ(block[0], 0xA1);
}

TEST_F(DiskImageTest, GptPartitionsAreNumberedByTheirEntry) {
  Image image(16384);
  // The protective MBR: one entry of type 0xEE from block 1 over the remaining 16383 blocks.
  image.Mbr(0, 0, 0xEE, 1, 16383);
  // entries[1] stays empty, so the third entry becomes the second partition handle but keeps
  // number 3.
  std::vector<std::vector<uint8_t>> entries(3);
  entries[0] = Image::Entry(0x11, 0xA0, 2048, 4095);
  entries[2] = Image::Entry(0x22, 0xB0, 4096, 8191);
  image.Gpt(1, 16383, 2, entries);
  // The backup mirrors the primary: its header is in the last block and points back to block 1,
  // with its 32 blocks of entries directly before it at 16351.
  image.Gpt(16383, 1, 16383 - 32, entries);
  Attach(image);
  ASSERT_EQ(handles_.size(), 3u);
  HARDDRIVE_DEVICE_PATH first = HardDrive(1);
  EXPECT_EQ(first.PartitionNumber, 1u);
  EXPECT_EQ(first.PartitionStart, 2048u);
  EXPECT_EQ(first.PartitionSize, 2048u);
  EXPECT_EQ(first.MBRType, MBR_TYPE_EFI_PARTITION_TABLE_HEADER);
  EXPECT_EQ(first.SignatureType, SIGNATURE_TYPE_GUID);
  EXPECT_EQ(first.Signature[0], 0xA0);
  EXPECT_EQ(first.Signature[15], 0xA0);
  HARDDRIVE_DEVICE_PATH third = HardDrive(2);
  EXPECT_EQ(third.PartitionNumber, 3u);
  EXPECT_EQ(third.PartitionSize, 4096u);
  EXPECT_EQ(third.Signature[0], 0xB0);
}

TEST_F(DiskImageTest, DamagedPrimaryGptFallsBackToTheBackup) {
  Image image(16384);
  image.Mbr(0, 0, 0xEE, 1, 16383);
  std::vector<std::vector<uint8_t>> entries = {Image::Entry(0x11, 0xC0, 100, 199)};
  image.Gpt(1, 16383, 2, entries);
  image.Gpt(16383, 1, 16383 - 32, entries);
  // Byte 20 is in a reserved header field, so flipping it breaks the CRC without changing a value
  // that locates partitions. The intact backup then has to supply them.
  image.bytes[kBlock + 20] ^= 0xFF;  // spoils the primary header's checksum
  Attach(image);
  ASSERT_EQ(handles_.size(), 2u);
  EXPECT_EQ(HardDrive(1).PartitionStart, 100u);
}

TEST_F(DiskImageTest, DamagedGptEntriesAreRefusedByNameAndTheRestKept) {
  Image image(16384);
  image.Mbr(0, 0, 0xEE, 1, 16383);
  std::vector<std::vector<uint8_t>> entries = {
      Image::Entry(0x11, 0xA0, 2048, 4095),    // 1: sound
      Image::Entry(0x11, 0xA1, 5000, 6000),    // 2 and 3 overlap
      Image::Entry(0x11, 0xA2, 5500, 7000),
      Image::Entry(0x11, 0xD0, 9000, 9099),    // 4 and 5 share a unique GUID
      Image::Entry(0x11, 0xD0, 9100, 9199),
      Image::Entry(0x11, 0xA5, 16383, 16383),  // 6: the backup header's block
      Image::Entry(0x11, 0xA6, 16360, 16370),  // 7: inside the backup entry array
      Image::Entry(0x11, 0xA7, 10000, 10999),  // 8: sound
  };
  // A table that claims the disk up to its last block, as a damaged one may.
  image.Gpt(1, 16383, 2, entries, 16383);
  testing::internal::CaptureStderr();
  Attach(image);
  std::string report = testing::internal::GetCapturedStderr();
  ASSERT_EQ(handles_.size(), 3u) << report;
  EXPECT_EQ(HardDrive(1).PartitionNumber, 1u);
  EXPECT_EQ(HardDrive(2).PartitionNumber, 8u);
  for (int refused : {2, 3, 4, 5, 6, 7}) {
    // The trailing space ends the number, so partition 1 would not match a line about partition
    // 10.
    std::string line = "efihost: disk image " + path_.string() + ": GPT partition " + std::to_string(refused) + " ";
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  // Both sides of a clash are refused, so neither the lower nor the higher number wins.
  EXPECT_NE(report.find("overlaps partition 3"), std::string::npos) << report;
  EXPECT_NE(report.find("has the unique GUID of partition 4"), std::string::npos) << report;
  EXPECT_NE(report.find("covers the GPT header at block 16383"), std::string::npos) << report;
  EXPECT_EQ(report.find("GPT partition 1 "), std::string::npos) << report;
  EXPECT_EQ(report.find("GPT partition 8 "), std::string::npos) << report;
}

TEST_F(DiskImageTest, ImageWithoutATableIsOnlyAWholeDisk) {
  // The second image's slot would end at block 108 of 64. In the third, blocks 8 to 27 and 20 to
  // 39 share 20 to 27, and neither slot becomes a partition, so the whole table is ignored.
  struct Case {
    const char *what;
    Image image;
  } cases[] = {{"blank", Image(64)}, {"slot beyond the end", Image(64)}, {"overlapping slots", Image(64)}};
  cases[1].image.Mbr(1, 0, 0x0C, 8, 100);
  cases[2].image.Mbr(1, 0, 0x0C, 8, 20);
  cases[2].image.Mbr(1, 1, 0x0C, 20, 20);
  for (Case &c : cases) {
    Attach(c.image);
    // Holds on every pass only if AddDisk replaces the contents of handles_ instead of appending
    // to them.
    EXPECT_EQ(handles_.size(), 1u) << c.what;
  }
}

TEST_F(DiskImageTest, BlockIoChecksMediaSizesAndRange) {
  Image image(64);
  Attach(image);
  EFI_BLOCK_IO_PROTOCOL *disk = BlockIo(0);
  std::vector<uint8_t> buffer(2 * kBlock, 0x5A);
  UINT32 id = disk->Media->MediaId;
  // On 64 blocks, two blocks from 62 end exactly at the last one, while two from 63 run past it. A
  // size of 100 is not a multiple of 512, and id + 1 stands for media that is no longer present.
  struct Case {
    UINT32 media;
    EFI_LBA lba;
    UINTN size;
    EFI_STATUS expected;
  } cases[] = {
      {id, 0, 0, EFI_SUCCESS},          // the probe map sends
      {id, 62, 2 * kBlock, EFI_SUCCESS},  // the last two blocks
      {id, 63, 2 * kBlock, EFI_INVALID_PARAMETER},
      {id, 64, kBlock, EFI_INVALID_PARAMETER},
      {id, 0, 100, EFI_BAD_BUFFER_SIZE},
      {id + 1, 0, kBlock, EFI_MEDIA_CHANGED},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(disk->ReadBlocks(disk, c.media, c.lba, c.size, buffer.data()), c.expected) << "lba " << c.lba;
    // Writes must give the same answer as reads. The successful write of two blocks puts back what
    // was just read, so the image does not change between cases.
    EXPECT_EQ(disk->WriteBlocks(disk, c.media, c.lba, c.size, buffer.data()), c.expected) << "lba " << c.lba;
  }
  EXPECT_EQ(disk->FlushBlocks(disk), EFI_SUCCESS);
}

TEST_F(DiskImageTest, DiskIoReachesBytesWithinItsDeviceOnly) {
  Image image(16384);
  image.Mbr(7, 0, 0x0C, 2048, 16);
  Attach(image);
  EFI_DISK_IO_PROTOCOL *partition = DiskIo(1);
  UINT32 id = BlockIo(1)->Media->MediaId;
  const char text[] = "disk io";
  ASSERT_EQ(partition->WriteDisk(partition, id, 10, sizeof text, text), EFI_SUCCESS);
  char back[sizeof text] = {};
  EFI_DISK_IO_PROTOCOL *disk = DiskIo(0);
  // Byte 10 of the partition is byte 2048 * 512 + 10 = 1048586 of the disk, so reading through the
  // whole disk shows that the partition's offset was applied.
  ASSERT_EQ(disk->ReadDisk(disk, id, 2048 * kBlock + 10, sizeof back, back), EFI_SUCCESS);
  EXPECT_STREQ(back, text);
  // The partition has 8192 bytes: 4 bytes from 8190 would end at 8194, while 4 from 8188 end
  // exactly at 8192. The disk goes on past that point, so the refusal comes from the partition's
  // own limit.
  EXPECT_EQ(partition->ReadDisk(partition, id, 16 * kBlock - 2, 4, back), EFI_INVALID_PARAMETER);
  EXPECT_EQ(partition->ReadDisk(partition, id, 16 * kBlock - 4, 4, back), EFI_SUCCESS);
}

TEST_F(DiskImageTest, ReadOnlyImageRefusesWrites) {
  Image image(64);
  Attach(image, true);
  EFI_BLOCK_IO_PROTOCOL *disk = BlockIo(0);
  EXPECT_EQ(disk->Media->ReadOnly, TRUE);
  std::vector<uint8_t> buffer(kBlock, 1);
  EXPECT_EQ(disk->WriteBlocks(disk, disk->Media->MediaId, 0, kBlock, buffer.data()), EFI_WRITE_PROTECTED);
  EFI_DISK_IO_PROTOCOL *io = DiskIo(0);
  EXPECT_EQ(io->WriteDisk(io, disk->Media->MediaId, 0, 1, buffer.data()), EFI_WRITE_PROTECTED);
  EXPECT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 0, kBlock, buffer.data()), EFI_SUCCESS);
  // The buffer held 1 before the read, so a 0 shows both that the read filled it and that the
  // refused writes left the image unchanged.
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(DiskImageTest, MissingImageIsReportedByName) {
  // Does not use Attach, which would create the image file first.
  storage_ = std::make_unique<host::Storage>(core_.BootServices());
  std::string error;
  EXPECT_NE(storage_->AddDisk({top_ / "none.img", false}, &handles_, &error), EFI_SUCCESS);
  EXPECT_NE(error.find("none.img"), std::string::npos) << error;
}

TEST_F(DiskImageTest, CreatedGptImageHoldsAlignedPartitions) {
  std::string error;
  EFI_GUID esp = EFI_GUID_INIT(0xc12a7328, 0xf81f, 0x11d2, 0xba, 0x4b, 0x00, 0xa0, 0xc9, 0x3e, 0xc9, 0x3b);
  EFI_GUID one = EFI_GUID_INIT(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  EFI_GUID two = EFI_GUID_INIT(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2);
  // Partition sizes are in blocks, as the 3000 read back below shows.
  ASSERT_TRUE(host::CreateGptDiskImage(path_, 16384, {{esp, one, 3000, u"EFI"}, {esp, two, 1000, u"DATA"}}, &error))
      << error;
  storage_ = std::make_unique<host::Storage>(core_.BootServices());
  ASSERT_EQ(storage_->AddDisk({path_, false}, &handles_, &error), EFI_SUCCESS) << error;
  ASSERT_EQ(handles_.size(), 3u);
  EXPECT_EQ(HardDrive(1).PartitionStart, 2048u);
  EXPECT_EQ(HardDrive(1).PartitionSize, 3000u);
  EXPECT_EQ(HardDrive(2).PartitionStart, 6144u);  // the next 1 MiB boundary after 5048
  // The GUID's first field is the 32-bit value 2, stored low byte first, so its first byte is 2.
  EXPECT_EQ(HardDrive(2).Signature[0], 2);
  // Starting at the aligned block 2048, 4000 blocks would end at 6048, past the 4096 blocks of the
  // disk.
  EXPECT_FALSE(host::CreateGptDiskImage(path_, 4096, {{esp, one, 4000, u"BIG"}}, &error));
}

}  // namespace
