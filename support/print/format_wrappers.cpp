// The engine put to use: into a caller's buffer, onto a new pool string, to the console.
#include "support/print.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "efi/protocol/simple_text_output.h"

namespace {

// Each function here prepares a buffer and an argument list and leaves the formatting to
// RunFormatEngine. The append path runs the engine twice over the same arguments, once to count
// and once to write, while the console path makes one pass into a fixed-size pool buffer and cuts
// longer text.
constexpr UINTN ConsoleLineCharacters = 320;


}  // namespace

UINTN FormatAsciiBuffer(CHAR8 *Buffer, UINTN Size, const CHAR8 *Format, ...) {
  va_list args;
  va_start(args, Format);
  UINTN n = RunFormatEngine(Buffer, Size, 0, Format, args);
  va_end(args);
  return n;
}

// BufferSize is in bytes, but the engine counts characters with the NUL: 642 bytes become 321,
// room for 320 characters.
UINTN FormatTextBufferV(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, va_list Args) {
  return RunFormatEngine(Buffer, BufferSize / sizeof(CHAR16), FORMAT_OUTPUT_UCS2 | FORMAT_FORMAT_UCS2, Format, Args);
}

UINTN FormatTextBuffer(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...) {
  va_list args;
  va_start(args, Format);
  UINTN n = FormatTextBufferV(Buffer, BufferSize, Format, args);
  va_end(args);
  return n;
}

UINTN MeasureFormattedText(const CHAR16 *Format, va_list Args) {
  return RunFormatEngine(nullptr, 0, FORMAT_COUNT_ONLY | FORMAT_OUTPUT_UCS2 | FORMAT_FORMAT_UCS2, Format, Args);
}

CHAR16 *AppendFormattedV(const CHAR16 *String, const CHAR16 *Format, va_list Args) {
  va_list measure;
  // The counting pass gets its own copy, because Args must still be at its first argument for the
  // writing pass.
  va_copy(measure, Args);
  UINTN need = MeasureFormattedText(Format, measure);
  va_end(measure);
  // The engine takes at most FORMAT_MAX_CHARACTERS with the NUL: a longer text cannot be
  // written, and returning the old string alone would pass for success.
  if (need >= FORMAT_MAX_CHARACTERS) return nullptr;

  UINTN oldCharacters = String ? StrnLen(String, FORMAT_MAX_CHARACTERS + 1) : 0;
  if (oldCharacters > FORMAT_MAX_CHARACTERS) return nullptr;
  // The single 1 is the NUL: 3 old characters and a need of 4 take 16 bytes.
  UINTN size = (oldCharacters + 1 + need) * sizeof(CHAR16);
  auto *joined = static_cast<CHAR16 *>(AllocatePool(size));
  if (!joined) return nullptr;
  if (String) CopyMem(joined, String, oldCharacters * sizeof(CHAR16));
  // Terminated before formatting, since the engine writes nothing when it refuses a format, such
  // as a null one.
  joined[oldCharacters] = 0;
  FormatTextBufferV(joined + oldCharacters, (need + 1) * sizeof(CHAR16), Format, Args);
  return joined;
}

CHAR16 *AppendFormatted(const CHAR16 *String, const CHAR16 *Format, ...) {
  va_list args;
  va_start(args, Format);
  CHAR16 *joined = AppendFormattedV(String, Format, args);
  va_end(args);
  return joined;
}

UINTN PrintToConsole(const CHAR16 *Format, ...) {
  constexpr UINTN BufferSize = (ConsoleLineCharacters + 1) * sizeof(CHAR16);
  PoolPtr<CHAR16> line(static_cast<CHAR16 *>(AllocatePool(BufferSize)));
  if (!line) return 0;
  va_list args;
  va_start(args, Format);
  UINTN n = FormatTextBufferV(line.Get(), BufferSize, Format, args);
  va_end(args);
  // A failed output turns the count into 0; without a console the count is still returned.
  if (n != 0 && gST && gST->ConOut && EFI_ERROR(gST->ConOut->OutputString(gST->ConOut, line.Get()))) n = 0;
  return n;
}
