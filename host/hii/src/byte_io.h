// Little-endian reads and writes of the packed package records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::hii {

inline uint16_t Read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Read32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void Put8(std::vector<uint8_t> *out, uint8_t v) { out->push_back(v); }
inline void Put16(std::vector<uint8_t> *out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t> *out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBytes(std::vector<uint8_t> *out, const void *data, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  out->insert(out->end(), p, p + size);
}
// The text and its NUL, two bytes a character.
inline void PutText(std::vector<uint8_t> *out, const std::u16string &text) {
  for (char16_t c : text) Put16(out, c);
  Put16(out, 0);
}
inline void Patch32(std::vector<uint8_t> *out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The package header word: a 24-bit length and the type.
inline uint32_t PackageLength(const uint8_t *header) { return Read32(header) & 0x00FFFFFF; }
inline uint8_t PackageType(const uint8_t *header) { return header[3]; }
inline uint32_t PackageHeaderWord(uint32_t length, uint8_t type) {
  return (length & 0x00FFFFFF) | static_cast<uint32_t>(type) << 24;
}
constexpr uint32_t kMaximumPackageLength = 0x00FFFFFF;

// Reads a NUL-terminated UCS-2 text (unaligned) from p, at most size bytes; false when
// the NUL does not come in time. *consumed counts the NUL.
inline bool ReadText(const uint8_t *p, size_t size, std::u16string *text, size_t *consumed) {
  text->clear();
  for (size_t at = 0; at + 2 <= size; at += 2) {
    char16_t c = Read16(p + at);
    if (c == 0) {
      *consumed = at + 2;
      return true;
    }
    text->push_back(c);
  }
  return false;
}

}  // namespace host::hii
