/*
 * Assembles device paths and load options as plain byte vectors, with numbers low byte first
 * whatever the host's order. Node writes the four-byte header that the other node builders rely
 * on, and Join strings the finished pieces together. Lengths passed in are not checked against the
 * data, so a caller can also state inconsistent ones.
 */
#include "option_bytes.h"

Bytes Node(uint8_t Type, uint8_t SubType, const Bytes &Body, uint16_t Length) {
  // The length includes the header: a PCI node with 2 body bytes gets 6, stored as 06 00. An
  // override changes only this field, not the body.
  uint16_t length = Length != 0 ? Length : static_cast<uint16_t>(Body.size() + 4);
  Bytes node = {Type, SubType, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  node.insert(node.end(), Body.begin(), Body.end());
  return node;
}

Bytes EndNode() { return Node(0x7F, 0xFF, {}); }
// The function comes before the device in the body, the reverse of the parameters.
Bytes PciNode(uint8_t Device, uint8_t Function) { return Node(1, 1, {Function, Device}); }
Bytes FileNode(const std::u16string &Name) { return Node(4, 4, Ucs2(Name)); }

Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes all;
  for (const Bytes &part : Parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Ucs2(const std::u16string &Text, bool WithNul) {
  Bytes bytes;
  for (char16_t c : Text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (WithNul) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

Bytes U16(uint16_t Value) { return {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)}; }
Bytes U32(uint32_t Value) {
  return {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value >> 16),
          static_cast<uint8_t>(Value >> 24)};
}

// PathLength is stored as given, not computed from Path.
Bytes StoredOption(uint32_t Attributes, uint16_t PathLength, const std::u16string &Description, const Bytes &Path,
                   const Bytes &OptionalData) {
  return Join({U32(Attributes), U16(PathLength), Ucs2(Description), Path, OptionalData});
}
