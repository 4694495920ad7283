// IFR opcodes and package lists written out byte by byte for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "efi/efi.h"

namespace ifr {

using Bytes = std::vector<uint8_t>;

// Builds IFR opcodes and HII package lists as byte vectors, independently of the code under test.
// Pieces are joined into opcodes, opcodes into packages and packages into a list, where packages
// and lists take their lengths from the finished content. Callers must close the scopes of FormSet
// and Form with End.
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
inline Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes Guid(const EFI_GUID &g) {
  const auto *p = reinterpret_cast<const uint8_t *>(&g);
  return Bytes(p, p + 16);
}

// The length is 23 fixed bytes plus 16 per class, with 0x80 as the scope bit: two classes give 55,
// stored as 0xb7. Seven classes would overflow the 7-bit length.
inline Bytes FormSet(const EFI_GUID &guid, uint16_t title, uint16_t help, std::initializer_list<EFI_GUID> classes) {
  Bytes op = Join({{0x0e, uint8_t(0x80 | (23 + 16 * classes.size()))}, Guid(guid), U16(title), U16(help),
                   {uint8_t(classes.size())}});
  for (const EFI_GUID &c : classes) op = Join({op, Guid(c)});
  return op;
}
inline Bytes Form(uint16_t id, uint16_t title) { return Join({{0x01, 0x86}, U16(id), U16(title)}); }
inline Bytes Label(uint16_t number) {
  return Join({{0x5f, 0x15, 0x35, 0x17, 0x0b, 0x0f, 0xa0, 0x87, 0x93, 0x41, 0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48,
                0xce, 0x00},
               U16(number)});
}
inline Bytes Text(uint16_t prompt, uint16_t help, uint16_t two) {
  return Join({{0x03, 0x08}, U16(prompt), U16(help), U16(two)});
}
inline Bytes Subtitle(uint16_t prompt) { return Join({{0x02, 0x07}, U16(prompt), {0, 0, 0}}); }
inline Bytes End() { return {0x29, 0x02}; }

inline Bytes Package(uint8_t type, const Bytes &body) {
  // The length counts the 4-byte header too and is stored in three bytes.
  const uint32_t length = uint32_t(body.size() + 4);
  return Join({{uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), type}, body});
}
inline Bytes FormsPackage(const Bytes &opcodes) { return Package(0x02, opcodes); }

inline Bytes PackageList(const EFI_GUID &guid, std::initializer_list<Bytes> packages) {
  Bytes body;
  for (const Bytes &p : packages) body = Join({body, p});
  // The end package is a bare header of 4 bytes.
  body = Join({body, {0x04, 0x00, 0x00, 0xdf}});
  // GUID and length field add 20 bytes, so an empty list is 24 long.
  const uint32_t length = uint32_t(body.size() + 20);
  return Join({Guid(guid), {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)}, body});
}

}  // namespace ifr
