/*
 * Publishes host folders and disk images as EFI handles and withdraws them again. AddVolume
 * installs a device path and a file system on one handle; AddDisk does the same with block and
 * disk I/O for the whole image, then for each partition found on it. Every call that opens its
 * source takes a fresh port number, which sets its device paths apart. The firmware is given raw
 * pointers into objects owned by Impl, so these have to stay in place until the destructor has
 * uninstalled them.
 */
#include "host/storage.h"

#include <cstdio>

#include "block_device.h"
#include "efi/protocol/device_path.h"
#include "folder_volume.h"
#include "partition_table.h"
#include "storage_device_path.h"

namespace host {

using storage::BlockDevice;
using storage::DiskImage;
using storage::FolderVolume;

namespace {

// What one handle carries, kept to uninstall it again.
struct InstalledHandle {
  EFI_HANDLE handle = nullptr;
  // The installed device path points into this buffer, so it must not be resized while the handle
  // is installed.
  std::vector<uint8_t> device_path;
  void *first = nullptr;   // Simple File System or Block I/O
  void *second = nullptr;  // Disk I/O, for block devices
};

}  // namespace

struct Storage::Impl {
  explicit Impl(EFI_BOOT_SERVICES *services) : boot_services(services) {}

  EFI_BOOT_SERVICES *boot_services;
  uint16_t next_port = 0;
  std::vector<std::unique_ptr<FolderVolume>> volumes;
  // Declared before block_devices because members are destroyed in reverse order: the devices that
  // refer to an image go before it.
  std::vector<std::unique_ptr<DiskImage>> images;
  std::vector<std::unique_ptr<BlockDevice>> block_devices;
  std::vector<std::unique_ptr<InstalledHandle>> handles;

  // On failure *handle is left alone and nothing is recorded, so the destructor will not try to
  // uninstall it. The caller keeps ownership of device and must store it after success.
  EFI_STATUS InstallBlockDevice(BlockDevice &device, std::vector<uint8_t> device_path, EFI_HANDLE *handle) {
    auto installed = std::make_unique<InstalledHandle>();
    installed->device_path = std::move(device_path);
    installed->first = device.BlockIo();
    installed->second = device.DiskIo();
    // Takes GUID and interface pairs up to the closing nullptr; a null handle on entry asks for a
    // new one.
    EFI_STATUS status = boot_services->InstallMultipleProtocolInterfaces(
        &installed->handle, &gEfiDevicePathProtocolGuid, installed->device_path.data(), &gEfiBlockIoProtocolGuid,
        installed->first, &gEfiDiskIoProtocolGuid, installed->second, nullptr);
    if (EFI_ERROR(status)) return status;
    *handle = installed->handle;
    handles.push_back(std::move(installed));
    return EFI_SUCCESS;
  }
};

Storage::Storage(EFI_BOOT_SERVICES *boot_services) : impl_(std::make_unique<Impl>(boot_services)) {}

// This body runs before impl_ is destroyed, so the interfaces still exist while they are being
// uninstalled.
Storage::~Storage() {
  // Newest first: partitions go before their disk.
  for (auto it = impl_->handles.rbegin(); it != impl_->handles.rend(); ++it) {
    InstalledHandle &installed = **it;
    // Only block devices set second, so it tells which set of protocols the handle carries. The
    // pointers must be the same ones that were installed.
    if (installed.second != nullptr) {
      impl_->boot_services->UninstallMultipleProtocolInterfaces(
          installed.handle, &gEfiDevicePathProtocolGuid, installed.device_path.data(), &gEfiBlockIoProtocolGuid,
          installed.first, &gEfiDiskIoProtocolGuid, installed.second, nullptr);
    } else {
      impl_->boot_services->UninstallMultipleProtocolInterfaces(
          installed.handle, &gEfiDevicePathProtocolGuid, installed.device_path.data(),
          &gEfiSimpleFileSystemProtocolGuid, installed.first, nullptr);
    }
  }
}

// handle may be null, but error must not be, as it is written on failure.
EFI_STATUS Storage::AddVolume(const VolumeConfig &config, EFI_HANDLE *handle, std::string *error) {
  std::unique_ptr<FolderVolume> volume = FolderVolume::Open(config, impl_->boot_services, error);
  if (!volume) return EFI_NOT_FOUND;
  uint16_t port = impl_->next_port++;
  auto installed = std::make_unique<InstalledHandle>();
  installed->device_path = storage::PartitionDevicePath(port, storage::FolderVolumePartition(port));
  installed->first = volume->Protocol();
  EFI_STATUS status = impl_->boot_services->InstallMultipleProtocolInterfaces(
      &installed->handle, &gEfiDevicePathProtocolGuid, installed->device_path.data(),
      &gEfiSimpleFileSystemProtocolGuid, installed->first, nullptr);
  if (EFI_ERROR(status)) {
    *error = "volume folder " + config.folder.string() + ": its protocols could not be installed";
    return status;
  }
  if (handle != nullptr) *handle = installed->handle;
  impl_->handles.push_back(std::move(installed));
  // Moving the unique_ptr leaves the volume at its address, so the installed protocol pointer
  // stays valid.
  impl_->volumes.push_back(std::move(volume));
  return EFI_SUCCESS;
}

// A failure part way does not undo earlier steps: the whole disk and any partitions already
// installed stay until the destructor runs. When given, handles lists the whole disk first, then
// the partitions in table order.
EFI_STATUS Storage::AddDisk(const DiskConfig &config, std::vector<EFI_HANDLE> *handles, std::string *error) {
  std::unique_ptr<DiskImage> image = DiskImage::Open(config, error);
  if (!image) return EFI_NOT_FOUND;
  uint16_t port = impl_->next_port++;
  // Taken before the move below, which empties image but leaves the object where it is.
  DiskImage &disk = *image;
  impl_->images.push_back(std::move(image));
  if (handles != nullptr) handles->clear();

  auto whole = std::make_unique<BlockDevice>(disk, 0, disk.block_count(), false);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = impl_->InstallBlockDevice(*whole, storage::DiskDevicePath(port), &handle);
  if (EFI_ERROR(status)) {
    *error = "disk image " + config.image.string() + ": its protocols could not be installed";
    return status;
  }
  impl_->block_devices.push_back(std::move(whole));
  if (handles != nullptr) handles->push_back(handle);

  // Turns block numbers into byte offsets: block 1 starts at byte kBlockSize.
  auto read_blocks = [&disk](uint64_t first, uint64_t count, void *buffer) {
    return disk.ReadBytes(first * DiskImage::kBlockSize, count * DiskImage::kBlockSize, buffer);
  };
  std::vector<std::string> refused;
  const std::vector<storage::Partition> partitions =
      storage::FindPartitions(read_blocks, disk.block_count(), DiskImage::kBlockSize, &refused);
  for (const std::string &why : refused)
    std::fprintf(stderr, "efihost: disk image %s: %s\n", config.image.string().c_str(), why.c_str());
  // Each partition shares the disk's port, and its path differs by the added hard drive node.
  for (const storage::Partition &partition : partitions) {
    auto device = std::make_unique<BlockDevice>(disk, partition.first_block, partition.block_count, true);
    status = impl_->InstallBlockDevice(*device, storage::PartitionDevicePath(port, partition), &handle);
    if (EFI_ERROR(status)) {
      *error = "disk image " + config.image.string() + ": partition " + std::to_string(partition.number) +
               ": its protocols could not be installed";
      return status;
    }
    impl_->block_devices.push_back(std::move(device));
    if (handles != nullptr) handles->push_back(handle);
  }
  return EFI_SUCCESS;
}

}  // namespace host
