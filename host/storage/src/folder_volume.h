// A Simple File System over a host folder. It owns the root descriptor every walk starts
// from, the volume label, and the attributes the host cannot keep.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "efi/protocol/simple_file_system.h"
#include "file_info_record.h"
#include "host/storage.h"
#include "volume_path.h"

namespace host::storage {

class FolderFile;

class FolderVolume {
 public:
  // Null with *error set when the folder cannot be opened.
  static std::unique_ptr<FolderVolume> Open(const VolumeConfig &config, EFI_BOOT_SERVICES *boot_services,
                                            std::string *error);
  ~FolderVolume();  // closes the files images left open
  FolderVolume(const FolderVolume &) = delete;
  FolderVolume &operator=(const FolderVolume &) = delete;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Protocol() { return &record_.protocol; }

  int root_fd() const { return root_->fd; }
  const LevelPtr &root_level() const { return root_; }
  bool read_only() const { return read_only_; }
  uint32_t block_size() const { return block_size_; }
  EFI_BOOT_SERVICES *boot_services() const { return boot_services_; }
  const std::u16string &label() const { return label_; }
  // The label lives as long as the run: a folder has nowhere to keep it.
  void set_label(std::u16string label) { label_ = std::move(label); }

  // HIDDEN, SYSTEM and ARCHIVE have no host counterpart, so the volume keeps them for the
  // run, by host file (they follow it through renames). A file not told otherwise is
  // ARCHIVE, a directory nothing.
  uint64_t KeptAttributes(const FileKey &file, bool is_directory) const;
  void SetKeptAttributes(const FileKey &file, uint64_t attributes);
  void MarkModified(const FileKey &file);
  void ForgetAttributes(const FileKey &file);

  void Track(FolderFile *file) { open_files_.insert(file); }
  void Untrack(FolderFile *file) { open_files_.erase(file); }

 private:
  struct Record {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol;
    FolderVolume *owner;
  };
  static_assert(std::is_standard_layout_v<Record> && offsetof(Record, protocol) == 0);

  FolderVolume(LevelPtr root, const VolumeConfig &config, uint32_t block_size, EFI_BOOT_SERVICES *boot_services);
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);

  Record record_;
  LevelPtr root_;
  bool read_only_;
  uint32_t block_size_;
  EFI_BOOT_SERVICES *boot_services_;
  std::u16string label_;
  std::map<FileKey, uint64_t> kept_attributes_;
  std::set<FolderFile *> open_files_;
};

}  // namespace host::storage
