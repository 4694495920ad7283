// Reading the parameters of a node's text: numbers, GUIDs, hexadecimal bytes, EISA ids.
#include "base/char_class.h"
#include "from_text.h"
#include "support/device_path.h"

namespace device_path {

namespace {

// Reads the pieces of a node's parameter text for the builders. NextParameter cuts the text in
// place, so it needs a writable copy; the readers then work on each NUL-ended piece without
// changing it. The 64-bit number readers return all ones when a value is too large and zero when
// there are no digits, while the GUID and byte readers leave their target untouched on bad text.
// Of these functions only NewNode reports a status.
constexpr UINT64 AllOnes = ~static_cast<UINT64>(0);

UINT64 ReadDecimalNumber(const CHAR16 *text) {
  const CHAR16 *p = SkipBlanks(text);
  while (*p == u'0') ++p;
  UINT64 value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    UINT64 digit = *p - u'0';
    // Tested before multiplying, as the product could wrap. For 18446744073709551616 the last
    // digit finds value one above the limit, and all ones is returned.
    if (value > (AllOnes - digit) / 10) return AllOnes;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

CHAR16 *NextParameter(CHAR16 **Cursor) {
  // Empty parameters count: "1,,2" yields "1", "" and "2".
  CHAR16 *start = *Cursor;
  CHAR16 *p = start;
  while (*p != 0 && *p != u',') ++p;
  if (*p == u',') {
    *p = 0;
    *Cursor = p + 1;
  } else {
    *Cursor = p;  // stays on the NUL: later parameters are empty
  }
  return start;
}

UINT64 ReadHexNumber(const CHAR16 *Text) {
  const CHAR16 *p = SkipBlanks(Text);
  while (*p == u'0') ++p;
  if (*p == u'x' || *p == u'X') {
    // The x must directly follow a zero, so "x10" gives 0 while "0x10" gives 16.
    if (p == Text || p[-1] != u'0') return 0;
    ++p;
  }
  UINT64 value = 0;
  for (int digit; (digit = HexValue(*p)) >= 0; ++p) {
    // If any of the top four bits is in use, the shift for another digit would lose it.
    if (value > (AllOnes >> 4)) return AllOnes;
    value = (value << 4) | static_cast<UINT64>(digit);
  }
  return value;
}

UINT64 ReadNumber(const CHAR16 *Text) {
  const CHAR16 *p = Text;
  while (*p == u' ' || *p == u'0') ++p;
  // The look-ahead only chooses the reader, which starts again from Text because ReadHexNumber
  // needs to see the zero before the x. "012" is decimal 12, "0x12" is 18.
  return (*p == u'x' || *p == u'X') ? ReadHexNumber(Text) : ReadDecimalNumber(Text);
}

// All 36 characters and the closing NUL are checked before Guid is written, so bad text never
// leaves it half filled.
void ReadGuid(const CHAR16 *Text, VOID *Guid) {
  UINT8 digits[32];
  UINTN n = 0;
  for (UINTN i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (Text[i] != u'-') return;
      continue;
    }
    int v = HexValue(Text[i]);
    if (v < 0) return;
    digits[n++] = static_cast<UINT8>(v);
  }
  if (Text[36] != 0) return;
  auto hex = [&](UINTN first, UINTN count) {
    UINT32 v = 0;
    for (UINTN i = 0; i < count; ++i) v = (v << 4) | digits[first + i];
    return v;
  };
  UINT8 *g = static_cast<UINT8 *>(Guid);
  UINT32 data1 = hex(0, 8);
  UINT16 data2 = static_cast<UINT16>(hex(8, 4));
  UINT16 data3 = static_cast<UINT16>(hex(12, 4));
  // The first three fields are stored least significant byte first, the last eight bytes in text
  // order: "12345678" becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) g[i] = static_cast<UINT8>(data1 >> (8 * i));
  g[4] = static_cast<UINT8>(data2);
  g[5] = static_cast<UINT8>(data2 >> 8);
  g[6] = static_cast<UINT8>(data3);
  g[7] = static_cast<UINT8>(data3 >> 8);
  for (int i = 0; i < 8; ++i) g[8 + i] = static_cast<UINT8>(hex(16 + 2 * i, 2));
}

void ReadHexBytes(const CHAR16 *Text, UINT8 *Bytes, UINTN Count) {
  for (UINTN i = 0; i < 2 * Count; ++i)
    if (HexValue(Text[i]) < 0) return;  // also stops at the NUL of a short text
  for (UINTN i = 0; i < Count; ++i)
    Bytes[i] = static_cast<UINT8>((HexValue(Text[2 * i]) << 4) | HexValue(Text[2 * i + 1]));
}

UINT32 ReadEisaId(const CHAR16 *Text) {
  // An id that is not an EISA name is written as the number itself ("0x12345678").
  if (Text[0] >= u'0' && Text[0] <= u'9') return static_cast<UINT32>(ReadNumber(Text));
  if (Text[0] == 0 || Text[1] == 0 || Text[2] == 0) return 0;
  // Each letter is packed into five bits, A being 1. "PNP0A03" gives 0x41D0 for the letters and
  // 0x0A03 for the product, together 0x0A0341D0.
  UINT32 letters = ((Text[0] & 0x1Fu) << 10) | ((Text[1] & 0x1Fu) << 5) | (Text[2] & 0x1Fu);
  UINT32 product = 0;
  for (const CHAR16 *p = Text + 3; HexValue(*p) >= 0; ++p) product = (product << 4) | static_cast<UINT32>(HexValue(*p));
  return letters | (product << 16);
}

UINTN TextLength(const CHAR16 *Text) {
  UINTN n = 0;
  while (Text[n] != 0) ++n;
  return n;
}

void NarrowText(const CHAR16 *Text, UINTN Length, CHAR8 *Out) {
  for (UINTN i = 0; i < Length; ++i) Out[i] = static_cast<CHAR8>(Text[i]);
  // Out must have room for Length + 1 characters.
  Out[Length] = 0;
}

bool TextEquals(const CHAR16 *Text, const CHAR16 *Word) {
  for (; *Text && *Text == *Word; ++Text, ++Word) {
  }
  // True only if both texts ended together; a mere prefix does not match.
  return *Text == *Word;
}

EFI_STATUS NewNode(UINT8 Type, UINT8 SubType, UINTN Length, EFI_DEVICE_PATH_PROTOCOL **Node) {
  *Node = nullptr;
  // Checked before the cast to 16 bits: a longer length would wrap to a small node, and the
  // builder would then write past its end.
  if (Length > MAX_DEVICE_NODE_LENGTH) return EFI_BAD_BUFFER_SIZE;
  *Node = CreateDeviceNode(Type, SubType, static_cast<UINT16>(Length));
  return *Node ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace device_path
