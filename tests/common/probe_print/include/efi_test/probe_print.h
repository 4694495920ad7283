// What a test image prints on the console: a text formatted as support/print.h says, for
// the test to read back from the transcript.
#pragma once
#include "efi/types.h"

namespace efi_test {

VOID Show(const CHAR16 *Format, ...);

}  // namespace efi_test
