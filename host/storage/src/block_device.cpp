/*
 * Serves block and byte access to a disk image through one host file descriptor. A call on either
 * protocol finds its BlockDevice from the protocol pointer, has its range checked against that
 * device, and is then shifted by the device's first block into an offset in the image. DiskImage
 * does the actual reading and writing and relies on those checks. The whole disk and its
 * partitions can share one image, each with its own range and media record.
 */
#include "block_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::storage {

std::unique_ptr<DiskImage> DiskImage::Open(const DiskConfig &config, std::string *error) {
  int fd = open(config.image.c_str(), (config.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  struct stat info {};
  // A failed open skips fstat, so errno still belongs to the call that failed. The message is
  // built before close, which could change errno.
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = "disk image " + config.image.string() + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // Refuses directories and devices too. At least one block is needed because the last block
  // number is the count minus one.
  if (!S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(kBlockSize)) {
    *error = "disk image " + config.image.string() + ": not a file of at least one 512-byte block";
    close(fd);
    return nullptr;
  }
  // A partial block at the end is not part of the disk.
  uint64_t blocks = static_cast<uint64_t>(info.st_size) / kBlockSize;
  // The new object takes over the descriptor and closes it. A file of 1300 bytes gives 2 blocks,
  // leaving its last 276 bytes out of reach.
  return std::unique_ptr<DiskImage>(new DiskImage(fd, config.read_only, blocks));
}

DiskImage::~DiskImage() { close(fd_); }

// pread may return less than asked, so the loop goes on from where it stopped. The explicit offset
// means that devices sharing the descriptor do not disturb each other's position.
bool DiskImage::ReadBytes(uint64_t offset, size_t size, void *buffer) const {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd_, static_cast<uint8_t *>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file, for example when it has shrunk since Open; without this test
    // the loop would not end.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Repeats short writes as ReadBytes does short reads. After a failure, part of the data may
// already be in the file.
bool DiskImage::WriteBytes(uint64_t offset, size_t size, const void *buffer) const {
  size_t done = 0;
  while (done < size) {
    ssize_t put =
        pwrite(fd_, static_cast<const uint8_t *>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// A read-only image has nothing to write out, so it succeeds without a sync.
bool DiskImage::Flush() const { return read_only_ || fsync(fd_) == 0; }

// block_count must be at least 1, or LastBlock would wrap around. The Block I/O table points at
// media_, which the body then fills.
BlockDevice::BlockDevice(DiskImage &image, uint64_t first_block, uint64_t block_count, bool logical_partition)
    : image_(image),
      first_block_(first_block),
      media_{},
      block_io_{{EFI_BLOCK_IO_PROTOCOL_REVISION3, &media_, &Reset, &ReadBlocks, &WriteBlocks, &FlushBlocks}, this},
      disk_io_{{EFI_DISK_IO_PROTOCOL_REVISION, &ReadDisk, &WriteDisk}, this} {
  media_.MediaId = 0;
  media_.RemovableMedia = FALSE;
  media_.MediaPresent = TRUE;
  media_.LogicalPartition = logical_partition ? TRUE : FALSE;
  media_.ReadOnly = image.read_only() ? TRUE : FALSE;
  media_.WriteCaching = FALSE;
  media_.BlockSize = DiskImage::kBlockSize;
  media_.IoAlign = 0;
  // Inclusive and relative to this device: a partition of 2048 blocks ends at 2047, wherever it
  // starts on the disk.
  media_.LastBlock = block_count - 1;
  media_.LogicalBlocksPerPhysicalBlock = logical_partition ? 0 : 1;
}

// The order decides which error wins: writing to a read-only device is refused even for zero
// bytes, while an empty read succeeds with a null buffer and any offset.
EFI_STATUS BlockDevice::CheckAccess(UINT32 media_id, uint64_t offset, UINTN size, const void *buffer,
                                    bool write) const {
  if (media_id != media_.MediaId) return EFI_MEDIA_CHANGED;
  if (write && media_.ReadOnly) return EFI_WRITE_PROTECTED;
  if (size == 0) return EFI_SUCCESS;
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  uint64_t device_bytes = (media_.LastBlock + 1) * DiskImage::kBlockSize;
  // Comparing with the remaining bytes avoids a sum that could wrap. On a 1024-byte device, offset
  // 1000 allows 24 bytes but not 25.
  if (offset > device_bytes || size > device_bytes - offset) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

// Turns a device offset into an image offset: with first block 2048, offset 512 is read at 1048576
// + 512 = 1049088.
EFI_STATUS BlockDevice::Transfer(uint64_t offset, UINTN size, void *buffer) const {
  if (size == 0) return EFI_SUCCESS;
  return image_.ReadBytes(first_block_ * DiskImage::kBlockSize + offset, size, buffer) ? EFI_SUCCESS
                                                                                        : EFI_DEVICE_ERROR;
}

EFI_STATUS BlockDevice::Store(uint64_t offset, UINTN size, const void *buffer) const {
  if (size == 0) return EFI_SUCCESS;
  return image_.WriteBytes(first_block_ * DiskImage::kBlockSize + offset, size, buffer) ? EFI_SUCCESS
                                                                                         : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockDevice::Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  return From(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// Takes whole blocks only, then shares the range check and the transfer with ReadDisk.
EFI_STATUS EFIAPI BlockDevice::ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                          UINTN BufferSize, VOID *Buffer) {
  BlockDevice *device = From(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  if (MediaId != device->media_.MediaId) return EFI_MEDIA_CHANGED;
  if (BufferSize % DiskImage::kBlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  // Has to come before the multiplication: block 2^55 times 512 wraps to offset 0 and would pass
  // the range check.
  if (Lba > device->media_.LastBlock) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = device->CheckAccess(MediaId, Lba * DiskImage::kBlockSize, BufferSize, Buffer, false);
  return EFI_ERROR(status) ? status : device->Transfer(Lba * DiskImage::kBlockSize, BufferSize, Buffer);
}

EFI_STATUS EFIAPI BlockDevice::WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba,
                                           UINTN BufferSize, const VOID *Buffer) {
  BlockDevice *device = From(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  if (MediaId != device->media_.MediaId) return EFI_MEDIA_CHANGED;
  // Tested here as well as in CheckAccess, so that a read-only device reports write protection
  // ahead of a bad size or block number.
  if (device->media_.ReadOnly) return EFI_WRITE_PROTECTED;
  if (BufferSize % DiskImage::kBlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  if (Lba > device->media_.LastBlock) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = device->CheckAccess(MediaId, Lba * DiskImage::kBlockSize, BufferSize, Buffer, true);
  return EFI_ERROR(status) ? status : device->Store(Lba * DiskImage::kBlockSize, BufferSize, Buffer);
}

EFI_STATUS EFIAPI BlockDevice::FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
  BlockDevice *device = From(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  // Syncs the whole image file, including what was written through other devices on it.
  return device->image_.Flush() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// Offset and size are in bytes and need no block alignment.
EFI_STATUS EFIAPI BlockDevice::ReadDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                        VOID *Buffer) {
  BlockDevice *device = From(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = device->CheckAccess(MediaId, Offset, BufferSize, Buffer, false);
  return EFI_ERROR(status) ? status : device->Transfer(Offset, BufferSize, Buffer);
}

EFI_STATUS EFIAPI BlockDevice::WriteDisk(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset,
                                         UINTN BufferSize, const VOID *Buffer) {
  BlockDevice *device = From(This);
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = device->CheckAccess(MediaId, Offset, BufferSize, Buffer, true);
  return EFI_ERROR(status) ? status : device->Store(Offset, BufferSize, Buffer);
}

}  // namespace host::storage
