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

bool IsBelow(const std::string &key, const std::string &folder) {
  return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/';
}
}  // namespace

std::unique_ptr<FolderVolume> FolderVolume::Open(const VolumeConfig &config, EFI_BOOT_SERVICES *boot_services,
                                                 std::string *error) {
  int fd = open(config.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = "volume folder " + config.folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  struct statvfs fs {};
  uint32_t block_size = (fstatvfs(fd, &fs) == 0 && fs.f_frsize != 0) ? static_cast<uint32_t>(fs.f_frsize) : 4096;
  return std::unique_ptr<FolderVolume>(new FolderVolume(fd, config, block_size, boot_services));
}

FolderVolume::FolderVolume(int root_fd, const VolumeConfig &config, uint32_t block_size,
                           EFI_BOOT_SERVICES *boot_services)
    : record_{{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, &FolderVolume::OpenVolume}, this},
      root_fd_(root_fd),
      read_only_(config.read_only),
      block_size_(block_size),
      boot_services_(boot_services),
      label_(config.label) {}

FolderVolume::~FolderVolume() {
  while (!open_files_.empty()) delete *open_files_.begin();
  close(root_fd_);
}

EFI_STATUS EFIAPI FolderVolume::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (This == nullptr || Root == nullptr) return EFI_INVALID_PARAMETER;
  FolderVolume *volume = reinterpret_cast<Record *>(This)->owner;
  return Guarded([&] {
    UINT64 mode = volume->read_only_ ? EFI_FILE_MODE_READ : (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
    FolderFile *root = nullptr;
    EFI_STATUS status = FolderFile::OpenPath(*volume, {}, mode, 0, &root);
    if (!EFI_ERROR(status)) *Root = root->Protocol();
    return status;
  });
}

uint64_t FolderVolume::KeptAttributes(const Components &path, bool is_directory) const {
  auto found = kept_attributes_.find(JoinComponents(path));
  if (found != kept_attributes_.end()) return found->second;
  return is_directory ? 0 : EFI_FILE_ARCHIVE;
}

void FolderVolume::SetKeptAttributes(const Components &path, uint64_t attributes) {
  kept_attributes_[JoinComponents(path)] = attributes & kKeptMask;
}

void FolderVolume::MarkModified(const Components &path) {
  auto found = kept_attributes_.find(JoinComponents(path));
  if (found != kept_attributes_.end()) found->second |= EFI_FILE_ARCHIVE;
}

void FolderVolume::ForgetAttributes(const Components &path) { kept_attributes_.erase(JoinComponents(path)); }

void FolderVolume::MoveAttributes(const Components &from, const Components &to) {
  std::string old_key = JoinComponents(from);
  std::string new_key = JoinComponents(to);
  std::map<std::string, uint64_t> moved;
  for (auto entry = kept_attributes_.begin(); entry != kept_attributes_.end();) {
    if (entry->first == old_key || IsBelow(entry->first, old_key)) {
      moved[new_key + entry->first.substr(old_key.size())] = entry->second;
      entry = kept_attributes_.erase(entry);
    } else {
      ++entry;
    }
  }
  for (auto &entry : moved) kept_attributes_[entry.first] = entry.second;
}

}  // namespace host::storage
