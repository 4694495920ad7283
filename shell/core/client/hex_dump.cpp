// Hexadecimal dump lines.
#include "shell/hii_print.h"

namespace {

// Prints bytes as lines of offset, hex and printable characters, sixteen to a line.
constexpr UINTN BytesPerLine = 16;
constexpr CHAR8 HexDigits[] = "0123456789ABCDEF";

}  // namespace

VOID PrintHexDump(UINTN Indent, UINTN Offset, UINTN Count, const VOID *Data) {
  const UINT8 *bytes = static_cast<const UINT8 *>(Data);
  while (Count > 0) {
    UINTN n = Count < BytesPerLine ? Count : BytesPerLine;
    // Three characters per byte and a NUL. The format pads to the full 48, so a last line of 3
    // bytes gets 39 spaces and its text column stays aligned.
    CHAR8 hex[BytesPerLine * 3 + 1];
    CHAR8 chars[BytesPerLine + 1];
    for (UINTN i = 0; i < n; ++i) {
      hex[i * 3] = HexDigits[bytes[i] >> 4];
      hex[i * 3 + 1] = HexDigits[bytes[i] & 0x0F];
      // Marks the middle of the line, after the eighth byte.
      hex[i * 3 + 2] = i == 7 ? '-' : ' ';
      chars[i] = bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<CHAR8>(bytes[i]) : '.';
    }
    hex[n * 3] = 0;
    chars[n] = 0;
    PrintFormatAt(AtCursor, AtCursor, u"%*a%08X: %-48a *%a*\r\n", Indent, "", static_cast<UINT32>(Offset), hex,
                  chars);
    Offset += n;
    bytes += n;
    Count -= n;
  }
}
