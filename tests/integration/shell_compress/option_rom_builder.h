// PCI option ROM files for the tests: images of a legacy or a UEFI kind, each padded to
// whole 512-byte units, with its PCI data structure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace option_rom_test {

using Bytes = std::vector<uint8_t>;

struct RomImage {
  bool efi = true;            // else a legacy image with a few bytes of code
  uint16_t subsystem = 11;    // boot-service driver
  uint16_t compression = 0;   // 0 none, 1 the UEFI compression format
  Bytes payload;              // the image (for compression 1, already compressed)
};

// The images one after another; the last one carries the last-image indicator.
Bytes BuildOptionRom(const std::vector<RomImage> &Images);

// Offsets in each image, for tests that damage one.
constexpr size_t kPcirAt = 0x1C;
constexpr size_t kImageLengthAt = kPcirAt + 0x10;

Bytes ReadFileBytes(const std::string &Path);
// The encoder's output for Source (run over the fake boot services).
Bytes CompressBytes(const Bytes &Source);

}  // namespace option_rom_test
