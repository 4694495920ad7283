/*
 * Makes the volume folders and GPT disk images a machine description names, so that assembling the
 * machine finds them in place. Folders come first, then disks, and an image that already exists is
 * left as it is. The first failure sets *error and ends the work; what was made before it stays
 * and is simply found again on the next run.
 */
#include "default_machine.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "host/disk_image_file.h"

namespace host {

namespace {

// At 512 bytes a block, two blocks make 1 KiB: 64 * 1024 * 2 = 131072 blocks.
constexpr uint64_t kDiskBlocks = 64 * 1024 * 2;  // 64 MiB
const EFI_GUID kEfiSystemPartition = EFI_GUID_INIT(0xc12a7328, 0xf81f, 0x11d2, 0xba, 0x4b, 0x00, 0xa0, 0xc9, 0x3e,
                                                   0xc9, 0x3b);
const EFI_GUID kBasicData = EFI_GUID_INIT(0xebd0a0a2, 0xb9e5, 0x4433, 0x87, 0xc0, 0x68, 0xb6, 0xb7, 0x26, 0x99, 0xc7);
const EFI_GUID kFirstUnique = EFI_GUID_INIT(0x6d2f4e01, 0x3c1a, 0x4b7e, 0x9f, 0x20, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x01);
const EFI_GUID kSecondUnique = EFI_GUID_INIT(0x6d2f4e02, 0x3c1a, 0x4b7e, 0x9f, 0x20, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0x02);

}  // namespace

bool PrepareDefaultMachine(const MachineDescription &description, std::string *error) {
  std::error_code failure;
  for (const MachineDescription::Volume &volume : description.volumes) {
    // A folder that already exists is no failure here, so repeated runs pass through.
    std::filesystem::create_directories(volume.folder, failure);
    if (failure) {
      *error = "volume folder " + volume.folder.string() + ": " + failure.message();
      return false;
    }
  }
  for (const MachineDescription::Disk &disk : description.disks) {
    if (std::filesystem::exists(disk.image, failure)) continue;
    // 65536 and 32768 blocks, 98304 of the disk's 131072, which leaves room for the partition
    // tables.
    std::vector<NewPartition> partitions = {
        {kEfiSystemPartition, kFirstUnique, 32 * 1024 * 2, u"EFI system"},
        {kBasicData, kSecondUnique, 16 * 1024 * 2, u"Data"},
    };
    // Several launchers may prepare the machine at once: build the image under a private
    // name and move it into place whole, so no one sees a half-written disk.
    std::filesystem::path scratch = disk.image;
    scratch += ".new." + std::to_string(getpid());
    if (!CreateGptDiskImage(scratch, kDiskBlocks, partitions, error)) {
      std::filesystem::remove(scratch, failure);
      return false;
    }
    // Replaces an image another launcher put there meanwhile; the last one to finish wins.
    std::filesystem::rename(scratch, disk.image, failure);
    if (failure) {
      *error = "disk image " + disk.image.string() + ": " + failure.message();
      std::filesystem::remove(scratch, failure);
      return false;
    }
  }
  return true;
}

}  // namespace host
