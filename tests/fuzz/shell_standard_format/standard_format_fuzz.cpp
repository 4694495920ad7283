// Standard-format lines from outside (files and pipes that parse reads): finding any
// column must stay inside the line and free what it made, a found column is no longer
// than the line, and every value escaped as ls writes it reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/pool.h"
#include "standard_format.h"

namespace {

size_t gLiveBlocks;

EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size ? Size : 1);
  ++gLiveBlocks;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Free(VOID *Buffer) {
  std::free(Buffer);
  --gLiveBlocks;
  return EFI_SUCCESS;
}

EFI_BOOT_SERVICES gFuzzBootServices = [] {
  EFI_BOOT_SERVICES services{};
  services.AllocatePool = Allocate;
  services.FreePool = Free;
  return services;
}();

// Each byte is one character; 0x01 stands for one above 0xFF. A NUL ends the line.
std::u16string LineOf(const uint8_t *Data, size_t Size) {
  std::u16string line;
  for (size_t i = 0; i < Size && Data[i] != 0; ++i) line.push_back(Data[i] == 1 ? u'\u00e9' : Data[i]);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  gBS = &gFuzzBootServices;
  const std::u16string line = LineOf(Data, Size);
  for (UINT64 index = 0; index <= 14; ++index) {
    CHAR16 *value = nullptr;
    ColumnLookup found = ReadStandardFormatColumn(line.c_str(), index, &value);
    if ((found == ColumnLookup::Found) != (value != nullptr)) std::abort();
    if (value != nullptr && std::u16string(value).size() > line.size()) std::abort();
    FreePool(value);
  }
  IsTableStartLine(line.c_str());
  IsRecordOfTable(line.c_str(), u"FileInfo");

  CHAR16 *escaped = EscapeStandardFormatValue(line.c_str());
  if (escaped == nullptr) std::abort();
  std::u16string record = u"T,\"" + std::u16string(escaped) + u"\",\"end\"";
  FreePool(escaped);
  CHAR16 *value = nullptr;
  if (ReadStandardFormatColumn(record.c_str(), 2, &value) != ColumnLookup::Found || line != value) std::abort();
  FreePool(value);
  if (ReadStandardFormatColumn(record.c_str(), 3, &value) != ColumnLookup::Found || std::u16string(value) != u"end") {
    std::abort();
  }
  FreePool(value);
  if (gLiveBlocks != 0) std::abort();
  gBS = nullptr;
  return 0;
}
