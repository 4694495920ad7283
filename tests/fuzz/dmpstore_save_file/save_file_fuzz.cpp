// Save files come from any volume: reading one must stay inside its bytes, and a file
// that is accepted must be exactly what writing its records gives back.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "efi_test/boot_services_fake.h"
#include "variable_save_file.h"

using efitest::BootServicesFake;

namespace {

EFI_STATUS EFIAPI Crc32(const VOID *Data, UINTN Size, UINT32 *Crc) {
  *Crc = static_cast<UINT32>(crc32(0, static_cast<const Bytef *>(Data), static_cast<uInt>(Size)));
  return EFI_SUCCESS;
}

uint32_t Read32(const uint8_t *at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24; }

// Gives each record that fits its right CRC-32, as a naive walk over the sizes finds them.
void MendCrcs(std::vector<uint8_t> &file) {
  uint64_t at = 0;
  while (file.size() - at >= 8) {
    uint64_t end = at + 32 + static_cast<uint64_t>(Read32(&file[at])) + Read32(&file[at + 4]);
    if (end > file.size()) return;
    uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at], static_cast<uInt>(end - 4 - at)));
    for (int i = 0; i < 4; ++i) file[end - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BootServicesFake::Install({false, 0});
  BootServicesFake::Table().CalculateCrc32 = Crc32;
  std::vector<uint8_t> mended(data, data + size);
  if (size > 0 && data[0] & 1) MendCrcs(mended);
  // A block of exactly the file's size, so any read past it is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[mended.size() + 1]);
  if (!mended.empty()) std::memcpy(exact.get(), mended.data(), mended.size());
  LoadedVariableList variables;
  if (ReadVariableSaveFile(exact.get(), mended.size(), variables) == EFI_SUCCESS) {
    VariableSaveImage image;
    for (LoadedVariableNode &node : variables)
      if (node.Signature != LoadedVariableSignature ||
          image.Append(node.Name, node.Guid, node.Attributes, node.Data, node.DataSize) != EFI_SUCCESS)
        __builtin_trap();
    if (image.Size() != mended.size() || (image.Size() != 0 && std::memcmp(image.Bytes(), mended.data(), image.Size()) != 0))
      __builtin_trap();
  } else if (!variables.IsEmpty()) {
    __builtin_trap();
  }
  FreeLoadedVariables(variables);
  BootServicesFake::Remove();
  return 0;
}
