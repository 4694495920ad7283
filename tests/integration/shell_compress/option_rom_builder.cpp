/*
 * Lays out ROM files byte by byte for tests and supplies the bytes that go into them or are
 * compared with them. BuildOptionRom copies a payload as it stands and only records the
 * compression value, so a caller that wants a compressed image runs CompressBytes first and sets
 * the field itself. The helpers keep no state between calls, though CompressBytes puts the fake
 * boot services in place while it works.
 */
#include "option_rom_builder.h"

#include <fstream>
#include <iterator>

#include "efi_test/boot_services_fake.h"
#include "support/uefi_compression.h"

namespace option_rom_test {
namespace {

constexpr size_t kUnit = 512;
constexpr size_t kEfiImageAt = 0x38;

void Put16(Bytes *B, size_t At, uint16_t Value) {
  (*B)[At] = static_cast<uint8_t>(Value);
  (*B)[At + 1] = static_cast<uint8_t>(Value >> 8);
}

}  // namespace

Bytes BuildOptionRom(const std::vector<RomImage> &Images) {
  Bytes rom;
  for (size_t n = 0; n < Images.size(); ++n) {
    const RomImage &image = Images[n];
    const Bytes code = image.efi ? image.payload : Bytes{0xCB};  // a far return
    const size_t codeAt = image.efi ? kEfiImageAt : kPcirAt + 0x18;
    // Rounds up to whole units: a UEFI payload of 456 bytes ends at 56 + 456 = 512 and takes one
    // unit, while 457 bytes take two. The single legacy code byte at 0x34 fits in one.
    const size_t units = (codeAt + code.size() + kUnit - 1) / kUnit;
    Bytes b(units * kUnit, 0);
    b[0] = 0x55;
    b[1] = 0xAA;
    if (image.efi) {
      Put16(&b, 0x02, static_cast<uint16_t>(units));  // InitializationSize
      Put16(&b, 0x04, 0x0EF1);                         // EfiSignature
      Put16(&b, 0x08, image.subsystem);
      Put16(&b, 0x0A, 0xAA64);                         // EfiMachineType
      Put16(&b, 0x0C, image.compression);
      Put16(&b, 0x16, static_cast<uint16_t>(kEfiImageAt));
    } else {
      b[2] = static_cast<uint8_t>(units);
    }
    Put16(&b, 0x18, static_cast<uint16_t>(kPcirAt));
    const size_t p = kPcirAt;
    b[p] = 'P', b[p + 1] = 'C', b[p + 2] = 'I', b[p + 3] = 'R';
    Put16(&b, p + 0x04, 0x1AF4);  // vendor
    Put16(&b, p + 0x06, 0x1000);  // device
    Put16(&b, p + 0x0A, 0x18);    // structure length
    b[p + 0x0C] = 3;              // revision
    b[p + 0x0F] = 0x02;           // class: network controller
    Put16(&b, p + 0x10, static_cast<uint16_t>(units));
    Put16(&b, p + 0x12, 1);
    b[p + 0x14] = image.efi ? 3 : 0;
    b[p + 0x15] = n + 1 == Images.size() ? 0x80 : 0x00;
    std::copy(code.begin(), code.end(), b.begin() + static_cast<long>(codeAt));
    rom.insert(rom.end(), b.begin(), b.end());
  }
  return rom;
}

Bytes ReadFileBytes(const std::string &Path) {
  std::ifstream file(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Bytes CompressBytes(const Bytes &Source) {
  efitest::BootServicesFake::Install();
  UINT64 size = 0;
  Bytes out;
  // The call without a buffer only asks for the size, so "too small" is the expected answer here.
  // Any other status, or a failure of the second call, gives an empty result.
  if (UefiCompress(Source.data(), Source.size(), nullptr, &size) == EFI_BUFFER_TOO_SMALL) {
    out.resize(size);
    if (UefiCompress(Source.data(), Source.size(), out.data(), &size) != EFI_SUCCESS) out.clear();
  }
  efitest::BootServicesFake::Remove();
  return out;
}

}  // namespace option_rom_test
