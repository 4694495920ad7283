/*
 * Formats the text into a pool buffer, prints it on the console of gST, which must be set
 * beforehand, and frees it on return; when no text results, nothing is printed.
 */
#include "efi_test/probe_print.h"

#include <stdarg.h>

#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/simple_text_output.h"
#include "support/print.h"

namespace efi_test {

VOID Show(const CHAR16 *Format, ...) {
  va_list args;
  va_start(args, Format);
  PoolPtr<CHAR16> text(AppendFormattedV(nullptr, Format, args));
  va_end(args);
  if (text) gST->ConOut->OutputString(gST->ConOut, text.Get());
}

}  // namespace efi_test
