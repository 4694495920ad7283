// Stored load options come from variables anyone with runtime access may have written:
// checking one must stay inside its bytes, and what checks must build back into the same
// option.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/pool.h"
#include "efi_test/boot_services_fake.h"
#include "load_option/load_option.h"

using efitest::BootServicesFake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BootServicesFake::Install();
  // A block of exactly the input's size, so any read past it is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
  if (size) std::memcpy(exact.get(), data, size);
  LoadOptionView view{};
  if (ParseLoadOptionData(exact.get(), size, &view) == EFI_SUCCESS) {
    VOID *built = nullptr;
    UINTN builtSize = 0;
    if (SerializeLoadOption(view.Attributes, view.Description, view.FilePath, view.OptionalData,
                            view.OptionalDataSize, &built, &builtSize) != EFI_SUCCESS)
      __builtin_trap();
    // The rebuilt option drops only the slack inside FilePathListLength.
    LoadOptionView again{};
    if (ParseLoadOptionData(built, builtSize, &again) != EFI_SUCCESS || again.FilePathSize != view.FilePathSize ||
        again.OptionalDataSize != view.OptionalDataSize ||
        std::memcmp(again.FilePath, view.FilePath, view.FilePathSize) != 0 ||
        (view.OptionalDataSize && std::memcmp(again.OptionalData, view.OptionalData, view.OptionalDataSize) != 0))
      __builtin_trap();
    FreePool(built);
  }
  if (BootServicesFake::LiveBlocks() != 0 || BootServicesFake::BadFrees() != 0) __builtin_trap();
  BootServicesFake::Remove();
  return 0;
}
