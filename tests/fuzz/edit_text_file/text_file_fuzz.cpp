// A file split into the editor's lines and written back gives the same bytes, with each
// line's own line end; a UCS-2 file of odd size is refused and reads nothing; every
// line is given back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/pool.h"
#include "editors/text_buffer.h"
#include "editors/widgets.h"
#include "efi_test/boot_services_fake.h"

// Stand-in for the status bar: nothing here draws.
EFI_STATUS SetStatusText(const CHAR16 *) { return EFI_SUCCESS; }

namespace {

class Collect : public TextWriter {
 public:
  EFI_STATUS Write(const VOID *Data, UINTN Size) override {
    const uint8_t *bytes = static_cast<const uint8_t *>(Data);
    out.insert(out.end(), bytes, bytes + Size);
    return EFI_SUCCESS;
  }
  std::vector<uint8_t> out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // Untracked: a block an input leaks stays visible to the leak checker.
  static const bool installed = (efitest::BootServicesFake::Install({false, 0}), true);
  (void)installed;
  gFileBuffer = FileBuffer{};
  LIST_ENTRY head;
  InitializeListHead(&head);
  gFileBuffer.ListHead = &head;
  UINT32 type = 0;
  EFI_STATUS status = SplitTextIntoLines(Data, Size, &type);
  const bool odd = Size > 1 && Data[0] == 0xFF && Data[1] == 0xFE && Size % 2 != 0;
  if (odd != (status == EFI_LOAD_ERROR) || (status != EFI_SUCCESS && !odd)) abort();
  if (odd && gFileBuffer.LineCount != 0) abort();
  if (!odd) {
    if (gFileBuffer.FirstLine == nullptr) AppendNewLine();
    gFileBuffer.FileType = type;
    Collect written;
    if (WriteTextLines(written) != EFI_SUCCESS) abort();
    if (written.out.size() != Size || (Size > 0 && std::memcmp(written.out.data(), Data, Size) != 0)) abort();
  }
  FreeAllLines();
  return 0;
}
