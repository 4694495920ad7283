/*
 * Builds HII package data as plain byte vectors, from single integers up to whole package lists.
 * Join strings the pieces together, and each outer layer measures the finished inner one to fill
 * in its length field. Blocks therefore have to be complete before StringPackage wraps them, and
 * packages before PackageList does.
 */
#include "package_bytes.h"

#include <cstring>

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Shifting puts the low byte first whatever the byte order of the host.
Bytes U16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

Bytes U32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

Bytes Text(const std::u16string &text) {
  Bytes out;
  for (char16_t c : text) {
    Bytes unit = U16(c);
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return Join({out, U16(0)});
}

Bytes Ucs2(const std::u16string &text) { return Join({{0x14}, Text(text)}); }
Bytes Ucs2Font(uint8_t font, const std::u16string &text) { return Join({{0x15, font}, Text(text)}); }
Bytes Skip1(uint8_t count) { return {0x22, count}; }
Bytes Skip2(uint16_t count) { return Join({{0x21}, U16(count)}); }
Bytes End() { return {0x00}; }

Bytes FontBlock(uint8_t id, uint16_t size, uint32_t style, const std::u16string &name) {
  Bytes body = Join({{id}, U16(size), U32(style), Text(name)});
  // The length covers the 4 bytes before the body too: a one-letter name gives a body of 11 and a
  // length of 15.
  return Join({{0x31, 0x40}, U16(static_cast<uint16_t>(4 + body.size())), body});
}

Bytes StringPackage(const std::string &languages, const Bytes &blocks, uint16_t language_name) {
  // 46 is 4 + 4 + 4 + 32 + 2, the fields before the language; "en-US" and its NUL make it 52.
  const uint32_t header_size = static_cast<uint32_t>(46 + languages.size() + 1);
  Bytes language(languages.begin(), languages.end());
  language.push_back(0);
  Bytes header = Join({U32(header_size), U32(header_size), Bytes(32, 0), U16(language_name), language});
  const uint32_t length = static_cast<uint32_t>(4 + header.size() + blocks.size());
  // The length takes the low 24 bits and the type the top 8.
  return Join({U32(length | 0x04u << 24), header, blocks});
}

Bytes Package(uint8_t type, const Bytes &body) {
  return Join({U32(static_cast<uint32_t>(4 + body.size()) | static_cast<uint32_t>(type) << 24), body});
}

Bytes PackageList(const EFI_GUID &guid, std::initializer_list<Bytes> packages) {
  Bytes guid_bytes(sizeof guid);
  std::memcpy(guid_bytes.data(), &guid, sizeof guid);
  Bytes body;
  for (const Bytes &package : packages) body.insert(body.end(), package.begin(), package.end());
  // 20 for GUID and length, 4 for the end package: an empty list is 24 bytes.
  const uint32_t length = static_cast<uint32_t>(20 + body.size() + 4);
  return Join({guid_bytes, U32(length), body, {0x04, 0x00, 0x00, 0xDF}});
}
