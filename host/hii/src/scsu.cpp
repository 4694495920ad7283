/*
 * Expands one compressed string into 16-bit units. The decoder moves between a single-byte mode,
 * where bytes from 0x80 up are offsets into the active one of eight movable windows, and a Unicode
 * mode of big-endian pairs. Tags that change the mode, the active window or a window's position
 * produce no character; other input yields one unit or fails the decode, and a zero unit ends the
 * string. Mode and windows are local to the call, so each string starts from the defaults.
 */
#include "scsu.h"

#include <array>

namespace host::hii {

namespace {

constexpr std::array<char16_t, 8> kStaticWindows = {0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};
constexpr std::array<char16_t, 8> kDefaultDynamicWindows = {0x0080, 0x00C0, 0x0400, 0x0600,
                                                            0x0900, 0x3040, 0x30A0, 0xFF00};

// The offset a window-definition byte selects; false for the reserved values.
bool WindowOffset(uint8_t selector, char16_t *offset) {
  // Selector 0x08 gives 0x0400 and 0x67 gives 0x3380. The next range adds 0xAC00, so 0x68 lands on
  // 0xE000.
  if (selector >= 0x01 && selector <= 0x67) {
    *offset = static_cast<char16_t>(selector * 0x80);
  } else if (selector >= 0x68 && selector <= 0xA7) {
    *offset = static_cast<char16_t>(selector * 0x80 + 0xAC00);
  } else {
    switch (selector) {
      case 0xF9: *offset = 0x00C0; break;
      case 0xFA: *offset = 0x0250; break;
      case 0xFB: *offset = 0x0370; break;
      case 0xFC: *offset = 0x0530; break;
      case 0xFD: *offset = 0x3040; break;
      case 0xFE: *offset = 0x30A0; break;
      case 0xFF: *offset = 0xFF60; break;
      default: return false;
    }
  }
  return true;
}

class Reader {
 public:
  Reader(const uint8_t *bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool Next(uint8_t *b) {
    if (at_ >= size_) return false;
    *b = bytes_[at_++];
    return true;
  }
  bool NextPair(char16_t *c) {
    uint8_t high, low;
    if (!Next(&high) || !Next(&low)) return false;
    *c = static_cast<char16_t>(high << 8 | low);
    return true;
  }
  size_t at() const { return at_; }

 private:
  const uint8_t *bytes_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

bool DecodeScsu(const uint8_t *bytes, size_t size, std::u16string *text, size_t *consumed) {
  std::array<char16_t, 8> windows = kDefaultDynamicWindows;
  unsigned active = 0;
  bool unicode_mode = false;
  Reader in(bytes, size);
  text->clear();
  for (;;) {
    uint8_t b;
    if (!in.Next(&b)) return false;
    char16_t c;
    if (unicode_mode) {
      if (b >= 0xE0 && b <= 0xE7) {  // UC0-UC7
        active = b - 0xE0;
        unicode_mode = false;
        continue;
      }
      // Defining a window also makes it active and returns to single-byte mode.
      if (b >= 0xE8 && b <= 0xEF) {  // UD0-UD7
        uint8_t selector;
        if (!in.Next(&selector) || !WindowOffset(selector, &windows[b - 0xE8])) return false;
        active = b - 0xE8;
        unicode_mode = false;
        continue;
      }
      if (b == 0xF1 || b == 0xF2) return false;  // UDX, reserved
      // Quotes a pair whose high byte would otherwise be taken as a tag: F0 E0 01 gives U+E001.
      if (b == 0xF0) {                           // UQU
        if (!in.NextPair(&c)) return false;
      } else {
        uint8_t low;
        if (!in.Next(&low)) return false;
        c = static_cast<char16_t>(b << 8 | low);
      }
    } else if (b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7F)) {
      c = b;
    } else if (b >= 0x80) {
      // With window 0 at its default 0x0080, byte 0xE9 gives 0x0080 + 0x69 = U+00E9.
      c = static_cast<char16_t>(windows[active] + (b - 0x80));
    } else if (b >= 0x01 && b <= 0x08) {  // SQ0-SQ7
      uint8_t quoted;
      if (!in.Next(&quoted)) return false;
      // A quote borrows a window for one character and leaves active alone: 05 14 gives 0x2000 +
      // 0x14 = U+2014.
      c = quoted < 0x80 ? static_cast<char16_t>(kStaticWindows[b - 0x01] + quoted)
                        : static_cast<char16_t>(windows[b - 0x01] + (quoted - 0x80));
    } else if (b == 0x0E) {  // SQU
      if (!in.NextPair(&c)) return false;
    } else if (b == 0x0F) {  // SCU
      unicode_mode = true;
      continue;
    } else if (b >= 0x10 && b <= 0x17) {  // SC0-SC7
      active = b - 0x10;
      continue;
    } else if (b >= 0x18 && b <= 0x1F) {  // SD0-SD7
      uint8_t selector;
      if (!in.Next(&selector) || !WindowOffset(selector, &windows[b - 0x18])) return false;
      active = b - 0x18;
      continue;
    } else {
      return false;  // SDX (beyond UCS-2) and the reserved tag
    }
    // The test is on the decoded unit, so the pair 00 00 ends a string in Unicode mode, while a
    // zero half of another pair does not.
    if (c == 0) {
      *consumed = in.at();
      return true;
    }
    text->push_back(c);
  }
}

}  // namespace host::hii
