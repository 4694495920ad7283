// Device paths from outside (variables, images) as arbitrary bytes: node lengths below
// 4, lengths past the end and a missing end node must be refused by the length check,
// and any path it accepts must print, in every mode, without reading past it.
#include <cstdint>
#include <cstring>
#include <memory>

#include "efi_test/boot_services_fake.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Untracked: a block an input leaks is left for the leak checker to find.
  if (!gBS) efitest::BootServicesFake::Install({.TrackBlocks = false});
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  // The path alone in a block of its size, so that a read past it is caught.
  auto block = std::make_unique<uint8_t[]>(size ? size : 1);
  std::memcpy(block.get(), data, size);
  auto *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(block.get());
  if (size == 0 || !CheckDevicePathLengths(path, size)) return 0;

  CHAR16 *text = ConvertDevicePathToText(path, mode & 1, (mode >> 1) & 1);
  if (text) gBS->FreePool(text);
  EFI_DEVICE_PATH_PROTOCOL *twice = AppendDevicePath(path, path);
  if (twice) gBS->FreePool(twice);
  return 0;
}
