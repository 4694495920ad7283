/*
 * Converts whole strings between UTF-8 and UCS-2 and maps small letters to capitals. Both
 * converters clear the output first and stop at the first bad character, so after a false return
 * it holds just the part converted before that.
 */
#include "host/ucs2_text.h"

namespace host {

bool Utf8ToUcs2(std::string_view text, std::u16string *out) {
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t code;
    size_t extra;
    if (lead < 0x80) {
      code = lead;
      extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F;
      extra = 2;
    } else {
      // A stray continuation byte, 0x80 to 0xBF, also ends here.
      return false;  // four-byte forms lie outside UCS-2
    }
    // Must come before the loop reads ahead: with two bytes left and extra 2, the third byte would
    // lie past the end.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29 =
      // 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    out->push_back(static_cast<char16_t>(code));
    i += extra + 1;
  }
  return true;
}

bool Ucs2ToUtf8(std::u16string_view text, std::string *out) {
  out->clear();
  for (char16_t c : text) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    AppendUtf8(out, c);
  }
  return true;
}

void AppendUtf8(std::string *out, char16_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // For example, 0x20AC becomes E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char16_t UpperCaseOf(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  // Latin-1 small letters à-þ, except the division sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  // 0xFF ends here too, since its capital, U+0178, lies outside Latin-1.
  return c;
}

}  // namespace host
