// The firmware's formatted print engine and its wrappers.
//
// Conversions: %d %u %x %X %p %c %a %s %S %g %t %r, with the flags "-", "+", " ", ",",
// "0", "l"/"L", a width and a precision (either may be "*", taken as a UINTN argument).
// Hexadecimal digits are always upper case. "*" and %c take UINTN arguments; %d, %u and
// %x without "l" take 32-bit ones, with "l" 64-bit ones.
#pragma once
#include <stdarg.h>

#include "efi/types.h"

// Control flags of RunFormatEngine; all other bits are ignored.
#define FORMAT_OUTPUT_UCS2 0x40
#define FORMAT_FORMAT_UCS2 0x100
#define FORMAT_COUNT_ONLY 0x2000

// The bounded-string limit: larger buffers and longer formats are refused.
#define FORMAT_MAX_CHARACTERS 1000000

// Names printed by %r: success and warnings 1-5 at 0-5, errors 1-33 at 6-38.
#define STATUS_NAME_COUNT 39
extern const CHAR8 *const StatusNameTable[STATUS_NAME_COUNT];

// Formats into Buffer (Size characters, NUL included) or, in count-only mode, counts.
// Returns the characters written (or that would be written), without the NUL; 0 when
// the arguments are refused.
UINTN RunFormatEngine(VOID *Buffer, UINTN Size, UINTN Flags, const VOID *Format, va_list Args);

UINTN FormatAsciiBuffer(CHAR8 *Buffer, UINTN Size, const CHAR8 *Format, ...);

// BufferSize is in bytes.
UINTN FormatTextBufferV(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, va_list Args);
UINTN FormatTextBuffer(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...);

// Characters (without the NUL) that FormatTextBufferV would write given room enough.
UINTN MeasureFormattedText(const CHAR16 *Format, va_list Args);

// A new pool string: String (may be NULL, not freed) followed by the formatted text.
// NULL when memory runs out.
CHAR16 *AppendFormattedV(const CHAR16 *String, const CHAR16 *Format, va_list Args);
CHAR16 *AppendFormatted(const CHAR16 *String, const CHAR16 *Format, ...);

// Formats at most 320 characters and writes them to the console output.
UINTN PrintToConsole(const CHAR16 *Format, ...);
