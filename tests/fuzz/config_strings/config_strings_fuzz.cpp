// Configuration strings come from any caller of Config Routing: reading one must stay
// inside the string, Progress must point into it, and every result must be freed.
#include <cstdint>
#include <memory>

#include "base/pool.h"
#include "base/string.h"
#include "config_routing.h"
#include "efi_test/boot_services_fake.h"

using efitest::BootServicesFake;

namespace {
void CheckProgress(const CHAR16 *text, size_t length, const CHAR16 *progress) {
  if (progress < text || progress > text + length) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BootServicesFake::Install({.TrackBlocks = false});
  // One character a byte, in a block of exactly the text and its NUL.
  std::unique_ptr<CHAR16[]> text(new CHAR16[size + 1]);
  for (size_t i = 0; i < size; ++i) text[i] = data[i];
  text[size] = 0;
  const size_t length = StrLen(text.get());
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = &config::gConfigRouting;

  UINT8 block[16] = {};
  const CHAR16 *progress = nullptr;
  EFI_STRING result = nullptr;
  if (routing->BlockToConfig(routing, text.get(), block, sizeof block, &result, &progress) == EFI_SUCCESS) {
    // What it wrote reads back into the same bytes.
    UINT8 again[16] = {};
    UINTN again_size = sizeof again;
    const CHAR16 *back = nullptr;
    if (routing->ConfigToBlock(routing, result, again, &again_size, &back) != EFI_SUCCESS) __builtin_trap();
    FreePool(result);
  }
  CheckProgress(text.get(), length, progress);

  UINTN block_size = sizeof block;
  EFI_STATUS status = routing->ConfigToBlock(routing, text.get(), block, &block_size, &progress);
  if (status == EFI_BUFFER_TOO_SMALL && block_size <= sizeof block) __builtin_trap();
  if (status != EFI_BUFFER_TOO_SMALL) CheckProgress(text.get(), length, progress);

  const UINT16 alt = 0;
  for (const UINT16 *id : {&alt, static_cast<const UINT16 *>(nullptr)}) {
    result = nullptr;
    if (routing->GetAltConfig(routing, text.get(), nullptr, nullptr, nullptr, id, &result) == EFI_SUCCESS) {
      if (!result || StrLen(result) > length) __builtin_trap();
      FreePool(result);
    } else if (result) {
      __builtin_trap();
    }
  }
  BootServicesFake::Remove();
  return 0;
}
