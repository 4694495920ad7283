/*
 * Turns the raw bytes of a firmware volume into a list of files, and a file into a list of
 * sections. ParseVolume checks the volume header first, because its lengths bound every later
 * read, then walks the files from one 8-byte boundary to the next until free space or the end.
 * FileSections takes a File from that result with the same bytes and walks its data on 4-byte
 * boundaries. Both return offsets and sizes, not copies, so the bytes must be kept for as long as
 * the contents are wanted.
 */
#include "ffs_volume.h"

#include <cstdio>
#include <cstring>

#include "efi/pi_firmware_file.h"
#include "efi/pi_firmware_volume.h"

namespace host::ffs {

namespace {

// Copies the value out because headers may lie at offsets unsuitable for a direct access. There is
// no bounds check here: the caller must know that sizeof(T) bytes exist at this offset.
template <typename T>
T Read(const std::vector<uint8_t> &bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// Little-endian: the bytes 0x34 0x12 0x01 give 0x11234.
size_t Size24(const uint8_t *size) { return size[0] | size[1] << 8 | size[2] << 16; }

size_t Align(size_t value, size_t boundary) { return (value + boundary - 1) / boundary * boundary; }

std::string Hex(size_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zx", value);
  return text;
}

}  // namespace

bool ParseVolume(const std::vector<uint8_t> &bytes, Volume *volume, std::string *error) {
  constexpr size_t kHeader = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap);
  // The smallest header has one block map entry and the entry that ends the map.
  if (bytes.size() < kHeader + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    *error = "too short for a firmware volume header";
    return false;
  }
  auto header = Read<EFI_FIRMWARE_VOLUME_HEADER>(bytes, 0);
  if (header.Signature != EFI_FVH_SIGNATURE) {
    *error = "no firmware volume signature";
    return false;
  }
  // The checksum loop reads two bytes at a time up to HeaderLength, so the length must be even and
  // inside the file.
  if (header.FvLength > bytes.size() || header.HeaderLength < kHeader + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY) ||
      header.HeaderLength > header.FvLength || header.HeaderLength % 2 != 0) {
    *error = "volume or header length does not fit the file";
    return false;
  }
  uint16_t sum = 0;
  for (size_t at = 0; at < header.HeaderLength; at += 2) sum = static_cast<uint16_t>(sum + Read<uint16_t>(bytes, at));
  if (sum != 0) {
    *error = "bad volume header checksum";
    return false;
  }
  if (header.FileSystemGuid != gEfiFirmwareFileSystem2Guid && header.FileSystemGuid != gEfiFirmwareFileSystem3Guid) {
    *error = "not an FFS2 or FFS3 volume";
    return false;
  }
  const size_t length = header.FvLength;
  volume->attributes = header.Attributes;
  volume->has_name = false;
  // The result is reset before the walk; an error found later leaves it partly filled.
  volume->files.clear();
  size_t at = Align(header.HeaderLength, 8);
  if (header.ExtHeaderOffset != 0) {
    if (header.ExtHeaderOffset + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > length) {
      *error = "extended header past the volume";
      return false;
    }
    auto ext = Read<EFI_FIRMWARE_VOLUME_EXT_HEADER>(bytes, header.ExtHeaderOffset);
    volume->has_name = true;
    volume->name = ext.FvName;
    // With an extended header the files start after it: offset 0x60 and size 0x14 put the first
    // file at 0x78.
    at = Align(header.ExtHeaderOffset + static_cast<size_t>(ext.ExtHeaderSize), 8);
  }

  const uint8_t erased = (header.Attributes & EFI_FVB2_ERASE_POLARITY) ? 0xFF : 0x00;
  for (; at + sizeof(EFI_FFS_FILE_HEADER) <= length;) {
    const uint8_t *raw = bytes.data() + at;
    bool free_space = true;
    for (size_t i = 0; i < sizeof(EFI_FFS_FILE_HEADER); ++i) free_space = free_space && raw[i] == erased;
    // A header made up only of erased bytes marks the start of free space, which ends the file
    // list.
    if (free_space) break;
    auto file = Read<EFI_FFS_FILE_HEADER>(bytes, at);
    size_t header_size = sizeof(EFI_FFS_FILE_HEADER);
    size_t size = Size24(file.Size);
    if (file.Attributes & FFS_ATTRIB_LARGE_FILE) {
      header_size = sizeof(EFI_FFS_FILE_HEADER2);
      // Zero when the larger header does not fit, so the size check below rejects the file.
      size = at + header_size <= length ? Read<EFI_FFS_FILE_HEADER2>(bytes, at).ExtendedSize : 0;
    }
    if (size < header_size || size > length - at) {
      *error = "file at " + Hex(at) + " runs past the volume";
      return false;
    }
    // The header sums to zero with the file checksum and the state counted as zero.
    uint8_t check = 0;
    for (size_t i = 0; i < header_size; ++i)
      if (i != offsetof(EFI_FFS_FILE_HEADER, State) && i != offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1)
        check = static_cast<uint8_t>(check + raw[i]);
    if (check != 0) {
      *error = "bad header checksum of the file at " + Hex(at);
      return false;
    }
    // With erase polarity set, state bits are recorded by clearing them. A stored 0xF8 becomes
    // 0x07, which includes the data-valid bit.
    const uint8_t state = erased ? static_cast<uint8_t>(~file.State) : file.State;
    const bool valid = (state & EFI_FILE_DATA_VALID) && !(state & (EFI_FILE_DELETED | EFI_FILE_HEADER_INVALID));
    // Deleted, unfinished and pad files are left out, but the walk still steps over them by their
    // size.
    if (valid && file.Type != EFI_FV_FILETYPE_FFS_PAD)
      volume->files.push_back({file.Name, file.Type, file.Attributes, at + header_size, size - header_size});
    at = Align(at + size, 8);
  }
  return true;
}

std::vector<Section> FileSections(const std::vector<uint8_t> &bytes, const File &file) {
  std::vector<Section> sections;
  size_t at = 0;
  while (at + sizeof(EFI_COMMON_SECTION_HEADER) <= file.data_size) {
    const size_t base = file.data_offset + at;
    auto common = Read<EFI_COMMON_SECTION_HEADER>(bytes, base);
    size_t header_size = sizeof(EFI_COMMON_SECTION_HEADER);
    size_t size = Size24(common.Size);
    // All ones in the 24-bit size means that the real size is in the extended header.
    if (size == 0xFFFFFF) {
      header_size = sizeof(EFI_COMMON_SECTION_HEADER2);
      size = at + header_size <= file.data_size ? Read<EFI_COMMON_SECTION_HEADER2>(bytes, base).ExtendedSize : 0;
    }
    // This also stops on a size of zero, which would otherwise keep the loop in place for good.
    if (size < header_size || size > file.data_size - at) break;
    sections.push_back({common.Type, base + header_size, size - header_size});
    // Alignment counts from the start of the file's data: a section of 0x15 bytes at 0 puts the
    // next at 0x18.
    at = Align(at + size, 4);
  }
  return sections;
}

}  // namespace host::ffs
