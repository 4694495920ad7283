// Device-path bytes written out field by field, as a firmware would store them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class Fields {
 public:
  Fields &U8(uint64_t v) { return Put(v, 1); }
  Fields &U16(uint64_t v) { return Put(v, 2); }
  Fields &U32(uint64_t v) { return Put(v, 4); }
  Fields &U64(uint64_t v) { return Put(v, 8); }
  Fields &Raw(const Bytes &b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Fields &Zeros(size_t n) { return Raw(Bytes(n, 0)); }
  // "8B843E20-8132-4852-90CC-551A4E4A7F1C": Data1-3 little-endian, Data4 as written.
  Fields &Guid(const std::string &text);
  // Hex digits, first pair first: "525400123456".
  Fields &Hex(const std::string &digits);
  Fields &Ascii(const std::string &s, bool nul = true);
  Fields &Ucs2(const std::u16string &s, bool nul = true);
  const Bytes &Get() const { return bytes_; }

 private:
  Fields &Put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes bytes_;
};

// One node: header (length = 4 + payload) and payload.
Bytes Node(uint8_t type, uint8_t subType, const Fields &payload = Fields());
// The nodes followed by the End Entire node.
Bytes Path(std::initializer_list<Bytes> nodes);
inline const Bytes EndInstance = {0x7F, 0x01, 0x04, 0x00};

std::string Narrow(const std::u16string &s);
std::u16string Widen(const std::string &s);
