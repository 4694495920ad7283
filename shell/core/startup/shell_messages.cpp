// Printing the shell's own strings.
#include <stdarg.h>

#include "base/pool.h"
#include "shell/hii_print.h"
#include "shell/shell_info.h"
#include "shell/shell_strings.h"
#include "support/hii.h"

namespace {

// Prints messages from the shell's string package by token. The two public functions only gather
// their variable arguments for PrintShellStringV, which looks up the text, renders it and frees
// it. The package must already be published in gShellInfo.HiiHandle; a failed lookup returns
// EFI_DEVICE_ERROR.
EFI_STATUS PrintShellStringV(INT32 Column, INT32 Row, UINT32 Token, va_list Args) {
  CHAR16 *text = LookupHiiText(gShellInfo.HiiHandle, static_cast<EFI_STRING_ID>(Token), nullptr);
  if (text == nullptr) return EFI_DEVICE_ERROR;
  EFI_STATUS status = RenderColourEscapes(Column, Row, text, Args);
  FreePool(text);
  return status;
}

}  // namespace

EFI_STATUS PrintShellString(UINT32 Token, ...) {
  va_list args;
  va_start(args, Token);
  EFI_STATUS status = PrintShellStringV(AtCursor, AtCursor, Token, args);
  va_end(args);
  return status;
}

EFI_STATUS PrintShellStringAt(INT32 Column, INT32 Row, UINT32 Token, ...) {
  va_list args;
  va_start(args, Token);
  EFI_STATUS status = PrintShellStringV(Column, Row, Token, args);
  va_end(args);
  return status;
}
