// IFR opcodes, forms packages and package lists written out byte by byte for tests, so
// that expected bytes never come from the code under test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "efi/efi.h"

namespace ifr {

using Bytes = std::vector<uint8_t>;

// Parts are appended in the order given, and an empty part adds nothing.
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// Low byte first: 0x1234 becomes 34 12.
inline Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
inline Bytes Guid(const EFI_GUID &g) {
  // Copies the GUID as it lies in memory, so its integer fields come out low byte first only on a
  // little-endian host.
  const auto *p = reinterpret_cast<const uint8_t *>(&g);
  return Bytes(p, p + 16);
}
// An opcode: code, then length (with the scope bit), then the body.
inline Bytes Op(uint8_t code, bool scope, const Bytes &body) {
  // The length counts the two header bytes and shares its byte with the scope bit, so a body may
  // hold at most 125 bytes. A scoped body of 4 bytes gives 6 | 0x80 = 0x86.
  return Join({{code, uint8_t((body.size() + 2) | (scope ? 0x80 : 0))}, body});
}
// The 11 bytes that question opcodes start with; the builders taking q expect exactly this and add
// their own fields after it.
inline Bytes Question(uint16_t prompt, uint16_t help, uint16_t id, uint16_t store, uint16_t offset, uint8_t flags) {
  return Join({U16(prompt), U16(help), U16(id), U16(store), U16(offset), {flags}});
}

// Opens a scope and leaves it open: the caller appends the forms and then an End(). The body is 21
// bytes plus 16 for each class, so more than 6 classes would overflow the length.
inline Bytes FormSet(const EFI_GUID &guid, uint16_t title, uint16_t help, std::initializer_list<EFI_GUID> classes = {}) {
  Bytes body = Join({Guid(guid), U16(title), U16(help), {uint8_t(classes.size())}});
  for (const EFI_GUID &c : classes) body = Join({body, Guid(c)});
  return Op(0x0e, true, body);
}
inline Bytes VarStore(const EFI_GUID &guid, uint16_t id, uint16_t size, const char *name) {
  // The + 1 keeps the terminating zero, which is part of the opcode's body.
  Bytes n(name, name + std::char_traits<char>::length(name) + 1);
  return Op(0x24, false, Join({Guid(guid), U16(id), U16(size), n}));
}
inline Bytes DefaultStore(uint16_t name, uint16_t id) { return Op(0x5c, false, Join({U16(name), U16(id)})); }
// Like FormSet, leaves its scope open, so the caller must add an End() after the form's
// statements.
inline Bytes Form(uint16_t id, uint16_t title) { return Op(0x01, true, Join({U16(id), U16(title)})); }
inline Bytes End() { return {0x29, 0x02}; }
inline Bytes Label(uint16_t number) {
  // A 17-byte fixed prefix and the 2-byte number make a body of 19, so the length byte is 21
  // (0x15).
  return Op(0x5f, false, Join({{0x35, 0x17, 0x0b, 0x0f, 0xa0, 0x87, 0x93, 0x41, 0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48,
                                0xce, 0x00},
                               U16(number)}));
}
inline Bytes Subtitle(uint16_t prompt) { return Op(0x02, false, Join({U16(prompt), U16(0), {0}})); }
inline Bytes Text(uint16_t prompt, uint16_t help, uint16_t two) {
  return Op(0x03, false, Join({U16(prompt), U16(help), U16(two)}));
}
inline Bytes CheckBox(const Bytes &q, uint8_t flags) { return Op(0x06, false, Join({q, {flags}})); }
// Closes its own scope, unlike Form. The flags byte 0x00 means one-byte values, so the minimum,
// maximum and step after it take three zero bytes, and the options should carry one-byte values as
// Option writes them.
inline Bytes OneOf(const Bytes &q, const Bytes &options) {
  return Join({Op(0x05, true, Join({q, {0x00}, {0, 0, 0}})), options, End()});
}
inline Bytes Option(uint16_t text, uint8_t flags, uint8_t value) {
  return Op(0x09, false, Join({U16(text), {flags, 0x00, value}}));
}
// The 0x00 flags byte selects one-byte limits, for a length of 2 + 11 + 4 = 17.
inline Bytes Numeric8(const Bytes &q, uint8_t min, uint8_t max, uint8_t step) {
  return Op(0x07, false, Join({q, {0x00, min, max, step}}));
}
// Same opcode as Numeric8, but flags 0x01 selects two-byte limits, for a length of 2 + 11 + 7 =
// 20.
inline Bytes Numeric16(const Bytes &q, uint16_t min, uint16_t max, uint16_t step) {
  return Op(0x07, false, Join({q, {0x01}, U16(min), U16(max), U16(step)}));
}
inline Bytes String(const Bytes &q, uint8_t min, uint8_t max) { return Op(0x1c, false, Join({q, {min, max, 0}})); }
inline Bytes Password(const Bytes &q, uint16_t min, uint16_t max) { return Op(0x08, false, Join({q, U16(min), U16(max)})); }
inline Bytes OrderedList(const Bytes &q, uint8_t containers, const Bytes &options) {
  return Join({Op(0x23, true, Join({q, {containers, 0}})), options, End()});
}
inline Bytes Date(const Bytes &q) { return Op(0x1a, false, Join({q, {0}})); }
inline Bytes Time(const Bytes &q) { return Op(0x1b, false, Join({q, {0}})); }
inline Bytes Ref(const Bytes &q, uint16_t form) { return Op(0x0f, false, Join({q, U16(form)})); }
// Shares opcode 0x0f with Ref; the length tells the forms apart, 15 bytes there and 33 here. The
// form and question ids stay 0, leaving the GUID to name the target.
inline Bytes RefFormSet(const Bytes &q, const EFI_GUID &set) {
  return Op(0x0f, false, Join({q, U16(0), U16(0), Guid(set)}));
}
inline Bytes Action(const Bytes &q) { return Op(0x0c, false, Join({q, U16(0)})); }
// The condition must come first inside the scope, since what follows it is what it governs; the
// final End() closes the scope.
inline Bytes SuppressIfEqual(uint16_t question, uint16_t value, const Bytes &statements) {
  return Join({Op(0x0a, true, {}), Op(0x12, false, Join({U16(question), U16(value)})), statements, End()});
}
// One End() closes the 0x19 scope, so the expression must be unscoped, as True() is, or close any
// scope it opens itself.
inline Bytes GrayOutIf(const Bytes &expression, const Bytes &statements) {
  return Join({Op(0x19, true, {}), expression, statements, End()});
}
inline Bytes True() { return {0x46, 0x02}; }

// A package of a type: its 24-bit length and type, then the body.
inline Bytes Package(uint8_t type, const Bytes &body) {
  // Counts the 4-byte header too, and only its low 24 bits are written. A 6-byte body gives 10,
  // stored as 0a 00 00 before the type.
  const uint32_t length = uint32_t(body.size() + 4);
  return Join({{uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), type}, body});
}
inline Bytes FormsPackage(const Bytes &opcodes) { return Package(0x02, opcodes); }
// A package behind its 32-bit length, as PublishPackageList takes it.
inline Bytes LengthPrefixed(const Bytes &package) { return Join({U32(uint32_t(package.size() + 4)), package}); }

// A package list: header, the packages, the end package.
inline Bytes PackageList(const EFI_GUID &guid, std::initializer_list<Bytes> packages) {
  Bytes body;
  for (const Bytes &p : packages) body = Join({body, p});
  // The end package is a bare header: length 4, type 0xdf.
  body = Join({body, {0x04, 0x00, 0x00, 0xdf}});
  // The 20 covers the 16-byte GUID and this length field itself, so a list without packages has
  // length 4 + 20 = 24.
  return Join({Guid(guid), U32(uint32_t(body.size() + 20)), body});
}

}  // namespace ifr
