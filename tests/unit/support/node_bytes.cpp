/*
 * Builds device-path bytes for tests and converts short texts. Fields collects a payload, Node
 * puts a header before it, and Path joins nodes and ends them.
 */
#include "node_bytes.h"

#include <cstdlib>

namespace {
// A character that is not a hex digit aborts the run, so a mistyped constant cannot become wrong
// bytes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  std::abort();
}
uint64_t HexNumber(const std::string &s) {
  uint64_t v = 0;
  for (char c : s) v = v * 16 + HexDigit(c);
  return v;
}
}  // namespace

// The offsets step over the dashes at 8, 13, 18 and 23.
Fields &Fields::Guid(const std::string &t) {
  U32(HexNumber(t.substr(0, 8)));
  U16(HexNumber(t.substr(9, 4)));
  U16(HexNumber(t.substr(14, 4)));
  return Hex(t.substr(19, 4) + t.substr(24, 12));
}

Fields &Fields::Hex(const std::string &digits) {
  // An unpaired last digit is dropped.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) U8(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
  return *this;
}

Fields &Fields::Ascii(const std::string &s, bool nul) {
  for (char c : s) U8(static_cast<uint8_t>(c));
  if (nul) U8(0);
  return *this;
}

Fields &Fields::Ucs2(const std::u16string &s, bool nul) {
  for (char16_t c : s) U16(c);
  if (nul) U16(0);
  return *this;
}

Bytes Node(uint8_t type, uint8_t subType, const Fields &payload) {
  size_t length = 4 + payload.Get().size();
  // The length counts the header, low byte first: a 2-byte payload gives 06 00.
  Bytes b = {type, subType, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  b.insert(b.end(), payload.Get().begin(), payload.Get().end());
  return b;
}

Bytes Path(std::initializer_list<Bytes> nodes) {
  Bytes b;
  for (const Bytes &n : nodes) b.insert(b.end(), n.begin(), n.end());
  b.insert(b.end(), {0x7F, 0xFF, 0x04, 0x00});
  return b;
}

std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string Widen(const std::string &s) {
  std::u16string out;
  // Reading as unsigned keeps 0xE9 as 0x00E9 instead of sign-extending it.
  for (unsigned char c : s) out.push_back(c);
  return out;
}
