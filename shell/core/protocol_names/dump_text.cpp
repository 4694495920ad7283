// The text builder the dump routines share.
#include <stdarg.h>

#include "base/globals.h"
#include "base/string.h"
#include "protocol_dumps.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// Takes the result of an append: the new text replaces the old one, or the whole text
// is spoiled.
VOID Adopt(PoolPtr<CHAR16> &Text, bool &Failed, CHAR16 *Appended) {
  // Failure is sticky: the text so far is dropped, and later appends return at once. Callers can
  // therefore chain calls and check once, through Failed or the null from Take.
  if (Appended == nullptr) {
    Failed = true;
    Text.Reset();
    return;
  }
  // The old text was an input to the append, so it can be replaced only now.
  Text.Reset(Appended);
}

}  // namespace

// Token is a UINT32 although string identifiers are narrower, because va_start needs a last named
// parameter that default promotion leaves alone.
DumpText &DumpText::String(UINT32 Token, ...) {
  if (failed_) return *this;
  PoolPtr<CHAR16> format(LookupHiiText(EnsureHandleInfoPackage(), static_cast<EFI_STRING_ID>(Token), nullptr));
  // A missing string spoils the whole text, since there is no format to apply the arguments to.
  if (!format) {
    failed_ = true;
    text_.Reset();
    return *this;
  }
  va_list args;
  va_start(args, Token);
  Adopt(text_, failed_, AppendFormattedV(text_.Get(), format.Get(), args));
  va_end(args);
  return *this;
}

DumpText &DumpText::Format(const CHAR16 *Format, ...) {
  if (failed_) return *this;
  va_list args;
  va_start(args, Format);
  Adopt(text_, failed_, AppendFormattedV(text_.Get(), Format, args));
  va_end(args);
  return *this;
}

DumpText &DumpText::HexDump(UINTN Indent, UINTN Count, const UINT8 *Data) {
  static constexpr CHAR8 Digits[] = "0123456789ABCDEF";
  for (UINTN offset = 0; offset < Count && !failed_; offset += 16) {
    // The last row may be short: 20 bytes give rows of 16 and 4.
    UINTN n = Count - offset < 16 ? Count - offset : 16;
    // Three characters per byte plus a terminator. The zero fill ends a short row, and the %-48a
    // field pads it so the character column stays aligned.
    CHAR8 hex[16 * 3 + 1] = {};
    CHAR8 characters[16 + 1] = {};
    for (UINTN i = 0; i < n; ++i) {
      UINT8 byte = Data[offset + i];
      hex[i * 3] = Digits[byte >> 4];
      hex[i * 3 + 1] = Digits[byte & 0xF];
      // A dash after the eighth byte splits the row into halves.
      hex[i * 3 + 2] = i == 7 ? '-' : ' ';
      characters[i] = byte >= 0x20 && byte <= 0x7A ? static_cast<CHAR8>(byte) : '.';
    }
    Format(u"%*a%08X: %-48a *%a*\r\n", Indent, "", static_cast<UINT32>(offset), hex, characters);
  }
  return *this;
}

CHAR16 *DumpText::Take() {
  if (failed_) return nullptr;
  // Ownership moves to the caller, who must free the string.
  return text_.Release();
}

// Opening with GET_PROTOCOL does not claim the interface, so a driver using it is not disturbed.
VOID *OpenForDump(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &Protocol, &interface, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return interface;
}

CHAR16 *CopyDumpWord(const CHAR16 *Text) { return StrDuplicate(Text); }
