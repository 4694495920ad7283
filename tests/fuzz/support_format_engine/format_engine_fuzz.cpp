// The print engine's format parser on arbitrary formats, 8-bit or UCS-2, into 8-bit or
// UCS-2 output or count-only. Every argument is a pointer to one zeroed block that reads
// as a short string of either width, a GUID and a time, so any conversion is safe to take.
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/print.h"

namespace {

UINTN Run(VOID *buffer, UINTN size, UINTN flags, const VOID *format, ...) {
  va_list args;
  va_start(args, format);
  UINTN n = RunFormatEngine(buffer, size, flags, format, args);
  va_end(args);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const UINTN bufferSize = data[1];
  data += 2;
  size -= 2;
  // A conversion takes one argument, and one more for each "*" in it; 48 are passed.
  size_t taken = 0;
  for (size_t i = 0; i < size; ++i) taken += data[i] == '%' || data[i] == '*';
  if (taken > 48) return 0;

  const UINTN flags = (control & 1 ? FORMAT_OUTPUT_UCS2 : 0) | (control & 2 ? FORMAT_FORMAT_UCS2 : 0) |
                      (control & 4 ? FORMAT_COUNT_ONLY : 0);
  auto format = std::make_unique<uint8_t[]>(size + 2);
  std::memcpy(format.get(), data, size);
  format[size] = 0;
  format[size + 1] = 0;
  if (flags & FORMAT_FORMAT_UCS2 && size % 2) format[size - 1] = 0;

  alignas(16) static const uint8_t argument[32] = {'a', 'b', 'c'};
  const void *a = argument;
  auto buffer = std::make_unique<uint8_t[]>(bufferSize * 2 + 2);
  UINTN n = Run(bufferSize ? buffer.get() : nullptr, bufferSize, flags, format.get(), a, a, a, a, a, a, a, a, a, a, a,
                a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a,
                a, a, a);
  if (!(flags & FORMAT_COUNT_ONLY) && bufferSize && n >= bufferSize) __builtin_trap();
  return 0;
}
