/*
 * Reads string packages into slots indexed by id and writes them back as blocks. Parse checks the
 * header, then BlockParser walks the blocks and fills the slots, fonts and other extended blocks.
 * The given bytes are kept beside the decoded form, and Bytes returns them until Set,
 * SetLanguageName or a newly added font clears them; from then on Serialize rebuilds the package
 * from the decoded fields. Code that changes a decoded field must therefore clear original_ too,
 * or the change would not reach the output.
 */
#include "string_package.h"

#include <cstddef>

#include "byte_io.h"
#include "scsu.h"

namespace host::hii {

namespace {

constexpr size_t kFixedHeader = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);
// Ids are 16 bits wide and start at 1, so this is also the largest number of slots.
constexpr size_t kMaximumIds = 0xFFFF;
constexpr size_t kFontBlockFixed = offsetof(EFI_HII_SIBT_FONT_BLOCK, FontName);

// Walks the blocks in order and appends to the vectors it was given. Blocks do not carry ids: a
// string's id is its position, so each string, duplicate or skip moves the next id on, while
// extended blocks leave it alone. After a failure the vectors may be partly filled and should be
// dropped, as Parse does.
class BlockParser {
 public:
  BlockParser(const uint8_t *bytes, size_t size, std::vector<StringSlot> *slots, std::vector<FontRecord> *fonts,
              std::vector<std::vector<uint8_t>> *others, std::string *why)
      : p_(bytes), size_(size), slots_(slots), fonts_(fonts), others_(others), why_(why) {}

  bool Run(size_t at) {
    for (;;) {
      // Only an end block finishes the walk properly; reaching the end of the package first is an
      // error.
      if (at >= size_) return Fail("the blocks run past the package without an end block");
      const uint8_t type = p_[at];
      size_t used = 0;
      bool ok;
      switch (type) {
        case EFI_HII_SIBT_END:
          return true;
        case EFI_HII_SIBT_STRING_UCS2:
        case EFI_HII_SIBT_STRING_UCS2_FONT:
        case EFI_HII_SIBT_STRINGS_UCS2:
        case EFI_HII_SIBT_STRINGS_UCS2_FONT:
        case EFI_HII_SIBT_STRING_SCSU:
        case EFI_HII_SIBT_STRING_SCSU_FONT:
        case EFI_HII_SIBT_STRINGS_SCSU:
        case EFI_HII_SIBT_STRINGS_SCSU_FONT:
          ok = Strings(at, type, &used);
          break;
        case EFI_HII_SIBT_DUPLICATE:
          ok = Duplicate(at, &used);
          break;
        case EFI_HII_SIBT_SKIP1:
          // Need comes first so that the count byte is read only when it lies inside the package.
          ok = Need(at, 2) && Skip(p_[at + 1]);
          used = 2;
          break;
        case EFI_HII_SIBT_SKIP2:
          ok = Need(at, 3) && Skip(Read16(p_ + at + 1));
          used = 3;
          break;
        case EFI_HII_SIBT_EXT1:
        case EFI_HII_SIBT_EXT2:
        case EFI_HII_SIBT_EXT4:
          ok = Extended(at, type, &used);
          break;
        default:
          return Fail("unknown string block type " + std::to_string(type));
      }
      if (!ok) return false;
      at += used;
    }
  }

 private:
  bool Fail(const std::string &why) {
    *why_ = why;
    return false;
  }
  // at must not be past size_, or the subtraction would wrap and let the check pass. Callers keep
  // to this by checking each step before moving on.
  bool Need(size_t at, size_t length) {
    if (length > size_ - at) return Fail("a string block runs past the package");
    return true;
  }
  // Leaves a gap of absent slots: with 3 slots filled, a skip of 2 makes the next string id 6.
  bool Skip(size_t count) {
    if (slots_->size() + count > kMaximumIds) return Fail("string ids pass 0xFFFF");
    slots_->resize(slots_->size() + count);
    return true;
  }
  bool Add(std::u16string text, bool has_font, uint8_t font) {
    if (slots_->size() >= kMaximumIds) return Fail("string ids pass 0xFFFF");
    slots_->push_back(StringSlot{true, std::move(text), font, has_font});
    return true;
  }

  bool Strings(size_t at, uint8_t type, size_t *used) {
    const bool has_font = type == EFI_HII_SIBT_STRING_UCS2_FONT || type == EFI_HII_SIBT_STRINGS_UCS2_FONT ||
                          type == EFI_HII_SIBT_STRING_SCSU_FONT || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
    const bool several = type == EFI_HII_SIBT_STRINGS_UCS2 || type == EFI_HII_SIBT_STRINGS_UCS2_FONT ||
                         type == EFI_HII_SIBT_STRINGS_SCSU || type == EFI_HII_SIBT_STRINGS_SCSU_FONT;
    // Relies on the four SCSU block types having consecutive values.
    const bool scsu = type >= EFI_HII_SIBT_STRING_SCSU && type <= EFI_HII_SIBT_STRINGS_SCSU_FONT;
    size_t offset = at + 1;
    uint8_t font = 0;
    if (has_font) {
      if (!Need(offset, 1)) return false;
      font = p_[offset++];
    }
    size_t count = 1;
    if (several) {
      if (!Need(offset, 2)) return false;
      // A count of 0 is accepted and adds no ids. A count larger than the strings present fails
      // when the next read runs out of package.
      count = Read16(p_ + offset);
      offset += 2;
    }
    for (size_t i = 0; i < count; ++i) {
      std::u16string text;
      size_t consumed = 0;
      bool read = scsu ? DecodeScsu(p_ + offset, size_ - offset, &text, &consumed)
                       : ReadText(p_ + offset, size_ - offset, &text, &consumed);
      if (!read) return Fail(scsu ? "a compressed string is malformed or unterminated" : "a string is unterminated");
      if (!Add(std::move(text), has_font, font)) return false;
      // consumed includes the terminator, so offset lands on the next string or, after the last,
      // on the next block.
      offset += consumed;
    }
    *used = offset - at;
    return true;
  }

  bool Duplicate(size_t at, size_t *used) {
    if (!Need(at, 3)) return false;
    const uint16_t id = Read16(p_ + at + 1);
    // Only an earlier id that holds a string can be copied; one inside a skipped gap is refused.
    if (id == 0 || id > slots_->size() || !(*slots_)[id - 1].present)
      return Fail("a duplicate block names string " + std::to_string(id) + ", which comes before it nowhere");
    // The duplicate becomes a full string with its own id, so a later Set on either id leaves the
    // other as it was.
    StringSlot copy = (*slots_)[id - 1];
    *used = 3;
    return Add(copy.text, copy.has_font, copy.font);
  }

  bool Extended(size_t at, uint8_t type, size_t *used) {
    // The three forms differ in the width of the length that follows the two type bytes: 1, 2 or 4
    // bytes.
    size_t header = type == EFI_HII_SIBT_EXT1 ? 3 : type == EFI_HII_SIBT_EXT2 ? 4 : 6;
    if (!Need(at, header)) return false;
    size_t length = type == EFI_HII_SIBT_EXT1 ? p_[at + 2] : type == EFI_HII_SIBT_EXT2 ? Read16(p_ + at + 2)
                                                                                       : Read32(p_ + at + 2);
    // The length counts the header too. Refusing shorter ones also keeps a zero length from
    // stalling Run on the same block.
    if (length < header) return Fail("an extended string block is shorter than its header");
    if (!Need(at, length)) return false;
    *used = length;
    if (type == EFI_HII_SIBT_EXT2 && p_[at + 1] == EFI_HII_SIBT_FONT) {
      FontRecord font;
      size_t consumed = 0;
      // The smallest font block has an empty name, which is just a 2-byte NUL. The read is limited
      // to the block, so a name cannot run on into the next one.
      if (length < kFontBlockFixed + 2 || !ReadText(p_ + at + kFontBlockFixed, length - kFontBlockFixed, &font.name,
                                                    &consumed))
        return Fail("a font block is malformed");
      font.id = p_[at + 4];
      font.size = Read16(p_ + at + 5);
      font.style = Read32(p_ + at + 7);
      fonts_->push_back(std::move(font));
      return true;
    }
    // Kept whole, header included, so that Serialize can copy it out without knowing its meaning.
    others_->emplace_back(p_ + at, p_ + at + length);
    return true;
  }

  const uint8_t *p_;
  size_t size_;
  std::vector<StringSlot> *slots_;
  std::vector<FontRecord> *fonts_;
  std::vector<std::vector<uint8_t>> *others_;
  std::string *why_;
};

// Writes the blocks that pass over count ids, and nothing for 0. A gap of 255 takes one SKIP1 and
// a gap of 256 one SKIP2.
void PutSkip(std::vector<uint8_t> *out, size_t count) {
  while (count > 0) {
    if (count <= 0xFF) {
      Put8(out, EFI_HII_SIBT_SKIP1);
      Put8(out, static_cast<uint8_t>(count));
      return;
    }
    size_t step = count < 0xFFFF ? count : 0xFFFF;
    Put8(out, EFI_HII_SIBT_SKIP2);
    Put16(out, static_cast<uint16_t>(step));
    count -= step;
  }
}

}  // namespace

bool SameLanguage(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the locale: "en-US" matches
    // "EN-us".
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<StringPackage> StringPackage::Parse(const uint8_t *bytes, size_t size, std::string *why) {
  if (size < kFixedHeader + 1) {
    *why = "a string package is shorter than its header";
    return std::nullopt;
  }
  const uint32_t header_size = Read32(bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
  const uint32_t info = Read32(bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
  // The order header, then blocks, both within size, is what makes the later reads and the
  // parser's starting offset valid.
  if (header_size < kFixedHeader + 1 || header_size > size || info < header_size || info > size) {
    *why = "a string package header gives sizes outside the package";
    return std::nullopt;
  }
  StringPackage package;
  const uint8_t *language = bytes + kFixedHeader;
  size_t length = 0;
  while (length < header_size - kFixedHeader && language[length] != 0) ++length;
  // The NUL must lie inside the header, so a language that fills it to the end is refused along
  // with an empty one.
  if (length == header_size - kFixedHeader || length == 0) {
    *why = "a string package names no language";
    return std::nullopt;
  }
  package.languages_.assign(reinterpret_cast<const char *>(language), length);
  for (int i = 0; i < 16; ++i) package.window_[i] = Read16(bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) + 2 * i);
  package.language_name_ = Read16(bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName));

  // The parser writes through pointers into package, which must stay in place until Run returns.
  BlockParser parser(bytes, size, &package.slots_, &package.fonts_, &package.other_blocks_, why);
  if (!parser.Run(info)) return std::nullopt;
  package.original_.assign(bytes, bytes + size);
  return package;
}

StringPackage StringPackage::Create(const std::string &languages, uint16_t language_name) {
  StringPackage package;
  package.languages_ = languages;
  package.language_name_ = language_name;
  return package;
}

// A package from Create has no original bytes, so it is serialized from the start.
std::vector<uint8_t> StringPackage::Bytes() const { return original_.empty() ? Serialize() : original_; }

std::vector<uint8_t> StringPackage::Serialize() const {
  std::vector<uint8_t> out;
  const uint32_t header_size = static_cast<uint32_t>(kFixedHeader + languages_.size() + 1);
  Put32(&out, 0);  // patched below
  Put32(&out, header_size);
  // The header size and the string offset are equal because the blocks start right after the
  // header.
  Put32(&out, header_size);
  for (char16_t c : window_) Put16(&out, c);
  Put16(&out, language_name_);
  // The size includes the NUL that Parse looks for.
  PutBytes(&out, languages_.c_str(), languages_.size() + 1);

  for (const FontRecord &font : fonts_) {
    const size_t length = kFontBlockFixed + (font.name.size() + 1) * 2;
    Put8(&out, EFI_HII_SIBT_EXT2);
    Put8(&out, EFI_HII_SIBT_FONT);
    Put16(&out, static_cast<uint16_t>(length));
    Put8(&out, font.id);
    Put16(&out, font.size);
    Put32(&out, font.style);
    PutText(&out, font.name);
  }
  // Fonts and other extended blocks take up no ids, so writing them ahead of the strings shifts
  // none.
  for (const auto &block : other_blocks_) PutBytes(&out, block.data(), block.size());

  size_t absent = 0;
  for (const StringSlot &slot : slots_) {
    if (!slot.present) {
      ++absent;
      continue;
    }
    PutSkip(&out, absent);
    absent = 0;
    // Each string gets its own UCS-2 block, so strings that came in compressed, grouped or as
    // duplicates are written out in full.
    Put8(&out, slot.has_font ? EFI_HII_SIBT_STRING_UCS2_FONT : EFI_HII_SIBT_STRING_UCS2);
    if (slot.has_font) Put8(&out, slot.font);
    PutText(&out, slot.text);
  }
  // A gap after the last string is written too, so IdCount stays the same when the package is
  // parsed again.
  PutSkip(&out, absent);
  Put8(&out, EFI_HII_SIBT_END);
  // The length is checked before the first word is patched, since that word packs it together with
  // the package type.
  if (out.size() > kMaximumPackageLength) return {};
  Patch32(&out, 0, PackageHeaderWord(static_cast<uint32_t>(out.size()), EFI_HII_PACKAGE_STRINGS));
  return out;
}

// Without a ';' find gives npos and substr returns the whole field.
std::string StringPackage::PrimaryLanguage() const { return languages_.substr(0, languages_.find(';')); }

std::string StringPackage::SecondaryLanguages() const {
  size_t separator = languages_.find(';');
  return separator == std::string::npos ? std::string() : languages_.substr(separator + 1);
}

const StringSlot *StringPackage::Find(uint16_t id) const {
  // Id 0 is never valid, and an id inside a gap counts as missing.
  if (id == 0 || id > slots_.size() || !slots_[id - 1].present) return nullptr;
  return &slots_[id - 1];
}

const FontRecord *StringPackage::FindFont(uint8_t id) const {
  for (const FontRecord &font : fonts_)
    if (font.id == id) return &font;
  return nullptr;
}

void StringPackage::Set(uint16_t id, const std::u16string &text, const FontRecord *font) {
  // id must be at least 1. Ids between the old end and the new one become absent slots: setting id
  // 6 in a package of 3 leaves 4 and 5 empty.
  if (id > slots_.size()) slots_.resize(id);
  StringSlot &slot = slots_[id - 1];
  slot.present = true;
  slot.text = text;
  slot.has_font = font != nullptr;
  slot.font = font ? font->id : 0;
  original_.clear();
}

std::optional<uint8_t> StringPackage::FontFor(uint16_t size, uint32_t style, const std::u16string &name) {
  for (const FontRecord &font : fonts_)
    if (font.size == size && font.style == style && font.name == name) return font.id;
  // Takes the lowest free id and never hands out 0. A match above returns without touching
  // original_, as nothing has changed.
  for (unsigned id = 1; id <= 0xFF; ++id) {
    if (FindFont(static_cast<uint8_t>(id))) continue;
    fonts_.push_back(FontRecord{static_cast<uint8_t>(id), size, style, name});
    original_.clear();
    return static_cast<uint8_t>(id);
  }
  return std::nullopt;
}

void StringPackage::SetLanguageName(uint16_t id) {
  language_name_ = id;
  original_.clear();
}

}  // namespace host::hii
