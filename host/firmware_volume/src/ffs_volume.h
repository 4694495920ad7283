// Reading the layout of a firmware volume: its header, its FFS files and their leaf
// sections. Offsets are from the start of the volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "efi/types.h"

namespace host::ffs {

struct File {
  EFI_GUID name;
  uint8_t type;
  uint8_t attributes;
  size_t data_offset;  // after the file header
  size_t data_size;
};

struct Section {
  uint8_t type;
  size_t data_offset;  // after the section header
  size_t data_size;
};

struct Volume {
  uint32_t attributes;  // EFI_FVB_ATTRIBUTES_2
  bool has_name;
  EFI_GUID name;  // from the extended header
  std::vector<File> files;  // valid files only, in volume order
};

// False with *error naming what is wrong: a bad header or checksum, a file that runs past
// the volume or has a bad header checksum.
bool ParseVolume(const std::vector<uint8_t> &bytes, Volume *volume, std::string *error);

// The leaf sections of a file, in order; a section that runs past the file ends the list.
std::vector<Section> FileSections(const std::vector<uint8_t> &bytes, const File &file);

}  // namespace host::ffs
