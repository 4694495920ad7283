// Disk images: a host file seen as 512-byte blocks, with Block I/O and Disk I/O on the
// whole disk or on one partition's range of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

#include "efi/protocol/block_io.h"
#include "efi/protocol/disk_io.h"
#include "host/storage.h"

namespace host::storage {

// Owns the descriptor of an open image. Open is the way to get one, so an object stands for a
// regular file with at least one full block.
class DiskImage {
 public:
  static constexpr uint32_t kBlockSize = 512;

  // Null with *error set when the image cannot be opened.
  static std::unique_ptr<DiskImage> Open(const DiskConfig &config, std::string *error);
  ~DiskImage();
  // A copy would close the same descriptor a second time.
  DiskImage(const DiskImage &) = delete;
  DiskImage &operator=(const DiskImage &) = delete;

  bool read_only() const { return read_only_; }
  uint64_t block_count() const { return block_count_; }
  // Byte-addressed; the caller has checked the range.
  bool ReadBytes(uint64_t offset, size_t size, void *buffer) const;
  // Const because the object's own fields stay the same; the file does change.
  bool WriteBytes(uint64_t offset, size_t size, const void *buffer) const;
  bool Flush() const;

 private:
  DiskImage(int fd, bool read_only, uint64_t block_count) : fd_(fd), read_only_(read_only), block_count_(block_count) {}
  int fd_;
  bool read_only_;
  uint64_t block_count_;
};

// One addressable range of an image with its two protocols. It only refers to the image, which
// must outlive it.
class BlockDevice {
 public:
  BlockDevice(DiskImage &image, uint64_t first_block, uint64_t block_count, bool logical_partition);
  // The protocol tables hold pointers to this object and its media_, so a copy would still lead
  // back to the original.
  BlockDevice(const BlockDevice &) = delete;
  BlockDevice &operator=(const BlockDevice &) = delete;

  // Points into this object, so the protocol has to be uninstalled before the device is destroyed.
  EFI_BLOCK_IO_PROTOCOL *BlockIo() { return &block_io_.protocol; }
  EFI_DISK_IO_PROTOCOL *DiskIo() { return &disk_io_.protocol; }

 private:
  // Pairs the protocol with its device, since callbacks get nothing but the protocol pointer.
  struct BlockIoRecord {
    EFI_BLOCK_IO_PROTOCOL protocol;
    BlockDevice *owner;
  };
  struct DiskIoRecord {
    EFI_DISK_IO_PROTOCOL protocol;
    BlockDevice *owner;
  };
  // From casts a protocol pointer straight to its record, which is valid only while protocol is
  // the first field of a standard-layout struct.
  static_assert(std::is_standard_layout_v<BlockIoRecord> && offsetof(BlockIoRecord, protocol) == 0);
  static_assert(std::is_standard_layout_v<DiskIoRecord> && offsetof(DiskIoRecord, protocol) == 0);
  // Null gives null, which the callbacks turn into EFI_INVALID_PARAMETER.
  static BlockDevice *From(EFI_BLOCK_IO_PROTOCOL *protocol) {
    return protocol ? reinterpret_cast<BlockIoRecord *>(protocol)->owner : nullptr;
  }
  static BlockDevice *From(EFI_DISK_IO_PROTOCOL *protocol) {
    return protocol ? reinterpret_cast<DiskIoRecord *>(protocol)->owner : nullptr;
  }

  // The checks both protocols share; offset and size are bytes within the device.
  EFI_STATUS CheckAccess(UINT32 media_id, uint64_t offset, UINTN size, const void *buffer, bool write) const;
  // Transfer reads and Store writes; both expect a range that CheckAccess has accepted and add the
  // device's start.
  EFI_STATUS Transfer(uint64_t offset, UINTN size, void *buffer) const;
  EFI_STATUS Store(uint64_t offset, UINTN size, const void *buffer) const;

  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                      VOID *Buffer);
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                       const VOID *Buffer);
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This);
  static EFI_STATUS EFIAPI ReadDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                    VOID *Buffer);
  static EFI_STATUS EFIAPI WriteDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                     const VOID *Buffer);

  DiskImage &image_;
  // In blocks from the start of the image, while the offsets callers pass count from the start of
  // this device.
  uint64_t first_block_;
  EFI_BLOCK_IO_MEDIA media_;
  BlockIoRecord block_io_;
  DiskIoRecord disk_io_;
};

}  // namespace host::storage
