// Making disk image files: a GPT disk (protective MBR, both headers and entry arrays)
// with the given partitions, for machines that need a disk to start with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "efi/types.h"

namespace host {

struct NewPartition {
  EFI_GUID type;
  EFI_GUID unique;
  uint64_t blocks;  // of 512 bytes
  std::u16string name;
};

// Partitions are laid out in order from block 2048, each starting on a 1 MiB boundary.
// False with *error set when they do not fit or the file cannot be written.
bool CreateGptDiskImage(const std::filesystem::path &file, uint64_t total_blocks,
                        const std::vector<NewPartition> &partitions, std::string *error);

}  // namespace host
