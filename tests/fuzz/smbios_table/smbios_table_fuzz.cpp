// SMBIOS tables as a platform hands them over: the walk, the string lookup and the decoder
// at every level must stay inside the table (the copy is exactly as long as the input, so
// a read past it is caught). The first two bytes are the version the table claims.
#include <cstdint>
#include <vector>

#include "base/globals.h"
#include "efi/protocol/simple_text_output.h"
#include "host/core.h"
#include "smbios_view.h"

namespace {

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI SetCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN, UINTN) { return EFI_SUCCESS; }

// Output goes nowhere: the client library is not bound, so only the attributes are set.
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console() {
  static SIMPLE_TEXT_OUTPUT_MODE mode{};
  static EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL out = [] {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol{};
    protocol.SetAttribute = SetAttribute;
    protocol.SetCursorPosition = SetCursor;
    protocol.Mode = &mode;
    return protocol;
  }();
  return &out;
}

void Bind() {
  static host::Core core;
  gBS = core.BootServices();
  gST = core.SystemTable();
  gST->ConOut = Console();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2) return 0;
  Bind();
  std::vector<uint8_t> bytes(Data + 2, Data + Size);
  SmbiosTable table{bytes.data(), bytes.size(), Data[0], Data[1]};
  UINTN length = 0, count = 0;
  MeasureSmbios3Table(bytes.data(), bytes.size(), &length, &count);
  for (UINTN offset = 0;;) {
    UINTN size = SmbiosStructureSize(table, offset);
    if (size == 0) break;
    SmbiosStructure structure{bytes.data() + offset, size};
    for (UINTN number = 0; number < 8; ++number) SmbiosStringAt(structure, number);
    UINT16 handle = structure.Handle();
    SmbiosStructure found;
    GetSmbiosStructure(table, &handle, &found, nullptr);
    // The event log lies where the structure says, outside any table: only its fields.
    DecodeSmbiosStructure(table, structure, structure.Type() == 15 ? SHOW_NORMAL : SHOW_ALL);
    DecodeSmbiosStructure(table, structure, SHOW_NORMAL);
    offset += size;
  }
  return 0;
}
