// Device-path text from outside (setvar's data): any UCS-2 text must convert or be
// refused without reading or writing outside a buffer, and what it builds must be a
// well-formed path that prints.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "efi_test/boot_services_fake.h"
#include "support/device_path.h"
#include "support/device_path_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Untracked: a block an input leaks is left for the leak checker to find.
  if (!gBS) efitest::BootServicesFake::Install({.TrackBlocks = false});
  std::vector<CHAR16> text(size / 2 + 1, 0);
  std::memcpy(text.data(), data, size / 2 * 2);
  EFI_DEVICE_PATH_PROTOCOL *path = ConvertTextToDevicePath(text.data());
  if (!path) return 0;
  if (GetDevicePathSize(path) == 0) std::abort();
  CHAR16 *again = ConvertDevicePathToText(path, FALSE, FALSE);
  if (!again) std::abort();
  gBS->FreePool(again);
  gBS->FreePool(path);
  return 0;
}
