// Input: a mode byte, then the data. Even mode: the data is a compressed stream, decoded
// into buffers of exactly the sizes GetInfo gives, so the sanitizers see any access outside
// them. Odd mode: the data is compressed and decoded again and must come back unchanged.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "efi_test/boot_services_fake.h"
#include "support/uefi_compression.h"

namespace {

// Originals larger than this are not expanded: the allocation, not the decoder, would be
// what the run measures.
constexpr UINT32 kLargestOriginal = 4 << 20;

void Decode(const uint8_t *Data, size_t Size) {
  std::unique_ptr<uint8_t[]> source(new uint8_t[Size == 0 ? 1 : Size]);
  std::memcpy(source.get(), Data, Size);
  UINT32 original = 0, scratch = 0;
  if (UefiDecompressGetInfo(source.get(), static_cast<UINT32>(Size), &original, &scratch) != EFI_SUCCESS) return;
  if (original > kLargestOriginal) return;
  std::unique_ptr<uint8_t[]> out(new uint8_t[original == 0 ? 1 : original]);
  std::unique_ptr<uint8_t[]> work(new uint8_t[scratch]);
  EFI_STATUS status = UefiDecompress(source.get(), static_cast<UINT32>(Size), out.get(), original, work.get(), scratch);
  if (status != EFI_SUCCESS && status != EFI_INVALID_PARAMETER) std::abort();
}

void RoundTrip(const uint8_t *Data, size_t Size) {
  efitest::BootServicesFake::Install({.TrackBlocks = false});
  UINT64 size = 0;
  if (UefiCompress(Data, Size, nullptr, &size) != EFI_BUFFER_TOO_SMALL) std::abort();
  std::unique_ptr<uint8_t[]> compressed(new uint8_t[size]);
  if (UefiCompress(Data, Size, compressed.get(), &size) != EFI_SUCCESS) std::abort();
  efitest::BootServicesFake::Remove();
  UINT32 original = 0, scratch = 0;
  if (UefiDecompressGetInfo(compressed.get(), static_cast<UINT32>(size), &original, &scratch) != EFI_SUCCESS ||
      original != Size)
    std::abort();
  std::unique_ptr<uint8_t[]> out(new uint8_t[Size == 0 ? 1 : Size]);
  std::unique_ptr<uint8_t[]> work(new uint8_t[scratch]);
  if (UefiDecompress(compressed.get(), static_cast<UINT32>(size), out.get(), original, work.get(), scratch) !=
          EFI_SUCCESS ||
      std::memcmp(out.get(), Data, Size) != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0 || Size > 0xFFFFFFFFu) return 0;
  if (Data[0] & 1)
    RoundTrip(Data + 1, Size - 1);
  else
    Decode(Data + 1, Size - 1);
  return 0;
}
