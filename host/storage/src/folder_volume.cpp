/*
 * Presents one host folder as an EFI file system. Open takes a descriptor on the folder and builds
 * the volume around it; OpenVolume then hands firmware callers a root FolderFile whose mode
 * follows read_only_. Attributes the host cannot store sit in a map keyed by host file, beside the
 * set of files still open. Both are shared by the files of the volume, so it has to outlive them.
 */
#include "folder_volume.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "efi/protocol/file.h"
#include "folder_file.h"
#include "guarded_call.h"

namespace host::storage {

namespace {
constexpr uint64_t kKeptMask = EFI_FILE_HIDDEN | EFI_FILE_SYSTEM | EFI_FILE_ARCHIVE;
}  // namespace

std::unique_ptr<FolderVolume> FolderVolume::Open(const VolumeConfig &config, EFI_BOOT_SERVICES *boot_services,
                                                 std::string *error) {
  // O_PATH gives a handle to start lookups from, not one to read entries through; O_DIRECTORY
  // makes a plain file fail here.
  int fd = open(config.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "volume folder " + config.folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  struct statvfs fs {};
  uint32_t block_size = (fstatvfs(fd, &fs) == 0 && fs.f_frsize != 0) ? static_cast<uint32_t>(fs.f_frsize) : 4096;
  return std::unique_ptr<FolderVolume>(
      new FolderVolume(std::make_shared<const Level>(nullptr, fd, std::string()), config, block_size, boot_services));
}

FolderVolume::FolderVolume(LevelPtr root, const VolumeConfig &config, uint32_t block_size,
                           EFI_BOOT_SERVICES *boot_services)
    : record_{{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, &FolderVolume::OpenVolume}, this},
      root_(std::move(root)),
      read_only_(config.read_only),
      block_size_(block_size),
      boot_services_(boot_services),
      label_(config.label) {}

// Each delete has to take the file out of open_files_, or the loop would meet the same pointer
// again.
FolderVolume::~FolderVolume() {
  while (!open_files_.empty()) delete *open_files_.begin();
}

EFI_STATUS EFIAPI FolderVolume::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (This == nullptr || Root == nullptr) return EFI_INVALID_PARAMETER;
  FolderVolume *volume = reinterpret_cast<Record *>(This)->owner;
  return Guarded([&] {
    UINT64 mode = volume->read_only_ ? EFI_FILE_MODE_READ : (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
    FolderFile *root = nullptr;
    EFI_STATUS status = FolderFile::OpenAt(*volume, WalkEnd{volume->root_, std::string(), true, volume->root_}, mode, 0, &root);
    if (!EFI_ERROR(status)) *Root = root->Protocol();
    return status;
  });
}

uint64_t FolderVolume::KeptAttributes(const FileKey &file, bool is_directory) const {
  auto found = kept_attributes_.find(file);
  // A stored 0 differs from no entry: a file whose ARCHIVE was cleared reports 0, an unknown one
  // ARCHIVE.
  if (found != kept_attributes_.end()) return found->second;
  return is_directory ? 0 : EFI_FILE_ARCHIVE;
}

void FolderVolume::SetKeptAttributes(const FileKey &file, uint64_t attributes) {
  kept_attributes_[file] = attributes & kKeptMask;
}

void FolderVolume::MarkModified(const FileKey &file) {
  auto found = kept_attributes_.find(file);
  // Without an entry nothing is added, since a file already defaults to ARCHIVE.
  if (found != kept_attributes_.end()) found->second |= EFI_FILE_ARCHIVE;
}

void FolderVolume::ForgetAttributes(const FileKey &file) { kept_attributes_.erase(file); }

}  // namespace host::storage
