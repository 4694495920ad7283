#include "glyphs.h"

namespace host::console {
namespace {

struct Range {
  char16_t first, last;
};

constexpr Range kShown[] = {
    {0x0020, 0x007E},  // ASCII
    {0x00A0, 0x024F},  // Latin-1 supplement, Latin extended A and B
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x04FF},  // Cyrillic
    {0x2010, 0x2027},  // dashes, quotes, bullets, ellipsis
    {0x2030, 0x205E},  // per mille, primes, other punctuation
    {0x20A0, 0x20BF},  // currency signs
    {0x2100, 0x214F},  // letter-like symbols
    {0x2190, 0x21FF},  // arrows
    {0x2200, 0x22FF},  // mathematical operators
    {0x2500, 0x257F},  // box drawing
    {0x2580, 0x259F},  // block elements
    {0x25A0, 0x25FF},  // geometric shapes
};

}  // namespace

bool IsShownGlyph(char16_t c) {
  for (const Range &r : kShown)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

std::string ToUtf8(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) AppendUtf8(&out, c);
  return out;
}

}  // namespace host::console
