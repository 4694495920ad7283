// A string package held as its strings by id, read from and written back to the SIBT
// block form of the UEFI specification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "efi/hii_string_package.h"

namespace host::hii {

struct FontRecord {
  uint8_t id = 0;
  uint16_t size = 0;
  uint32_t style = 0;
  std::u16string name;
};

struct StringSlot {
  bool present = false;
  std::u16string text;
  uint8_t font = 0;  // font id, meaningful when has_font
  bool has_font = false;
};

class StringPackage {
 public:
  // Nullopt for a malformed package (*why says what is wrong).
  static std::optional<StringPackage> Parse(const uint8_t *bytes, size_t size, std::string *why);
  // A new empty package for Languages (the primary language first).
  static StringPackage Create(const std::string &languages, uint16_t language_name);

  // The whole package, header included: the bytes as given until a string changes.
  // Empty when the package grew past what its 24-bit length can hold.
  std::vector<uint8_t> Bytes() const;

  // The Language field: the primary language, then any secondary ones, ';'-separated.
  const std::string &languages() const { return languages_; }
  std::string PrimaryLanguage() const;
  std::string SecondaryLanguages() const;

  // The number of ids the package spans (the highest id it gives).
  size_t IdCount() const { return slots_.size(); }
  const StringSlot *Find(uint16_t id) const;
  const FontRecord *FindFont(uint8_t id) const;
  // Sets the text of id (growing the package as needed); font may be null.
  void Set(uint16_t id, const std::u16string &text, const FontRecord *font);
  // The id of a font with this size, style and name, added when the package has none.
  // Nullopt when every font id is taken.
  std::optional<uint8_t> FontFor(uint16_t size, uint32_t style, const std::u16string &name);
  void SetLanguageName(uint16_t id);

 private:
  std::vector<uint8_t> Serialize() const;

  std::string languages_;
  char16_t window_[16] = {};
  uint16_t language_name_ = 0;
  std::vector<StringSlot> slots_;  // slots_[id - 1]
  std::vector<FontRecord> fonts_;
  std::vector<std::vector<uint8_t>> other_blocks_;  // extended blocks kept as given
  std::vector<uint8_t> original_;                   // empty once changed
};

// Case-insensitive comparison of language codes, as RFC 4646 asks.
bool SameLanguage(const std::string &a, const std::string &b);

}  // namespace host::hii
