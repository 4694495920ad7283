// Forms packages come from any driver: reading one must stay inside its bytes, and the
// conditions it yields must evaluate without reading outside them.
#include <cstdint>
#include <cstring>
#include <memory>

#include "efi_test/boot_services_fake.h"
#include "expression.h"
#include "ifr_reader.h"

using efitest::BootServicesFake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BootServicesFake::Install({.TrackBlocks = false});
  // The input is the package's opcodes; its header is written in front.
  const size_t total = size + 4;
  std::unique_ptr<uint8_t[]> package(new uint8_t[total]);
  package[0] = uint8_t(total);
  package[1] = uint8_t(total >> 8);
  package[2] = uint8_t(total >> 16);
  package[3] = 0x02;
  if (size) std::memcpy(package.get() + 4, data, size);
  {
    browser::FormSet set;
    if (browser::ReadFormSet(package.get(), total, nullptr, &set) == EFI_SUCCESS) {
      for (UINTN i = 0; i < set.Statements.Count(); ++i) browser::StatementVisibility(set, set.Statements[i]);
      for (UINTN i = 0; i < set.Options.Count(); ++i) browser::OptionSuppressed(set, set.Options[i]);
      for (UINTN f = 0; f < set.Forms.Count(); ++f)
        if (set.Forms[f].FirstStatement + set.Forms[f].StatementCount > set.Statements.Count()) __builtin_trap();
    }
    browser::ReleaseFormSet(&set);
  }
  BootServicesFake::Remove();
  return 0;
}
