/*
 * Carries out the HII string operations on the package lists of a database. Each operation checks
 * its pointers, looks the list up by handle, and works on the list's string packages, choosing one
 * by its primary language where a language is given. Ids belong to the list as a whole, so
 * NewString writes to every string package while SetString changes a single one. Text goes back
 * through CopyOut, which also handles callers that only ask for the size.
 */
#include "string_service.h"

#include <cstring>
#include <string>

namespace host::hii {

namespace {

constexpr size_t kMaximumId = 0xFFFF;

// text must be non-null and end with a NUL, which is the only thing that stops the loop.
std::u16string Text(const CHAR16 *text) {
  std::u16string out;
  for (; *text != 0; ++text) out.push_back(*text);
  return out;
}

struct Font {
  uint16_t size;
  uint32_t style;
  std::u16string name;
};

Font ReadFont(const EFI_FONT_INFO *info) { return Font{info->FontSize, info->FontStyle, Text(info->FontName)}; }

// The pointers lead into list.packages and are good only until that vector changes.
std::vector<StringPackage *> StringPackages(PackageList &list) {
  std::vector<StringPackage *> packages;
  for (Package &package : list.packages)
    if (package.strings) packages.push_back(&*package.strings);
  return packages;
}

StringPackage *PackageFor(PackageList &list, const std::string &language) {
  for (StringPackage *package : StringPackages(list))
    if (SameLanguage(package->PrimaryLanguage(), language)) return package;
  return nullptr;
}

// Sets id in package, with the font when one is given; false when the package has no
// font id left.
bool SetInPackage(StringPackage *package, uint16_t id, const std::u16string &text, const Font *font) {
  if (!font) {
    package->Set(id, text, nullptr);
    return true;
  }
  std::optional<uint8_t> font_id = package->FontFor(font->size, font->style, font->name);
  // FontFor may have added a record, so the font is looked up by id only after it returns.
  if (!font_id) return false;
  package->Set(id, text, package->FindFont(*font_id));
  return true;
}

// Copies text and its NUL out as the protocol's sized-buffer convention asks.
template <typename Char>
EFI_STATUS CopyOut(const std::basic_string<Char> &text, Char *buffer, UINTN *size) {
  // Sizes are in bytes and include the NUL: "en" needs 3 as CHAR8 and 6 as CHAR16. A size of 0
  // therefore always reports the needed size without touching buffer.
  const UINTN needed = (text.size() + 1) * sizeof(Char);
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS StringService::NewString(EFI_HII_HANDLE handle, EFI_STRING_ID *id, const CHAR8 *language,
                                    const CHAR16 *language_name, const CHAR16 *text, const EFI_FONT_INFO *font_info) {
  if (!id || !language || !text) return EFI_INVALID_PARAMETER;
  PackageList *list = database_.Find(handle);
  if (!list) return EFI_NOT_FOUND;
  size_t next = 1;
  // Takes the first id past every package: with packages spanning 3 and 5 ids, the new string gets
  // 6 and the shorter one gains a gap at 4 and 5.
  for (StringPackage *package : StringPackages(*list)) next = std::max(next, package->IdCount() + 1);
  const bool new_package = PackageFor(*list, language) == nullptr;
  // A named new language uses two ids, so next = 0xFFFF is still fine without a name but refused
  // with one. This is checked before the list is changed.
  if (next + (new_package && language_name ? 1 : 0) > kMaximumId) return EFI_OUT_OF_RESOURCES;
  std::optional<Font> font;
  if (font_info) font = ReadFont(font_info);

  if (new_package) {
    Package package;
    package.type = EFI_HII_PACKAGE_STRINGS;
    package.strings = StringPackage::Create(language, 0);
    if (language_name) {
      // next is kept for the text itself, so the name takes the id after it: text 6, name 7. The
      // name is stored only in the new package, but its id still counts when the next free one is
      // sought.
      const uint16_t name_id = static_cast<uint16_t>(next + 1);
      package.strings->Set(name_id, Text(language_name), nullptr);
      package.strings->SetLanguageName(name_id);
    }
    list->packages.push_back(std::move(package));
  }
  // The id is the list's in every language; the other languages start with the same text.
  const std::u16string value = Text(text);
  // The packages are collected afresh because the push_back above may have moved them.
  for (StringPackage *package : StringPackages(*list)) {
    if (!SetInPackage(package, static_cast<uint16_t>(next), value, font ? &*font : nullptr))
      return EFI_OUT_OF_RESOURCES;
  }
  *id = static_cast<EFI_STRING_ID>(next);
  return EFI_SUCCESS;
}

EFI_STATUS StringService::GetString(const CHAR8 *language, EFI_HII_HANDLE handle, EFI_STRING_ID id, EFI_STRING text,
                                    UINTN *size, EFI_FONT_INFO **font_info) {
  // A null text is accepted with a size of 0, which is how a caller asks for the length.
  if (!language || !size || (*size > 0 && !text)) return EFI_INVALID_PARAMETER;
  PackageList *list = database_.Find(handle);
  if (!list) return EFI_NOT_FOUND;
  StringPackage *package = PackageFor(*list, language);
  const StringSlot *slot = package ? package->Find(id) : nullptr;
  if (!slot) {
    // Tells an id that exists only in other languages from one that exists in none. A language
    // without a package takes this path too.
    for (StringPackage *other : StringPackages(*list))
      if (other->Find(id)) return EFI_INVALID_LANGUAGE;
    return EFI_NOT_FOUND;
  }
  EFI_STATUS status = CopyOut(slot->text, text, size);
  // A buffer that is too small returns here, before font_info is written.
  if (status != EFI_SUCCESS || !font_info) return status;

  *font_info = nullptr;
  const FontRecord *font = slot->has_font ? package->FindFont(slot->font) : nullptr;
  // A string without a font, or with a font id that has no record, succeeds and leaves *font_info
  // null.
  if (!font) return EFI_SUCCESS;
  // The name is stored inline at the end of the structure, so its length and NUL are added to the
  // fixed part.
  const UINTN info_size = offsetof(EFI_FONT_INFO, FontName) + (font->name.size() + 1) * sizeof(CHAR16);
  VOID *buffer = nullptr;
  // The block comes from pool memory and passes to the caller, who frees it.
  if (database_.core().BootServices()->AllocatePool(EfiBootServicesData, info_size, &buffer) != EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  auto *info = static_cast<EFI_FONT_INFO *>(buffer);
  info->FontStyle = font->style;
  info->FontSize = font->size;
  std::memcpy(info->FontName, font->name.c_str(), (font->name.size() + 1) * sizeof(CHAR16));
  *font_info = info;
  return EFI_SUCCESS;
}

EFI_STATUS StringService::SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8 *language,
                                    const CHAR16 *text, const EFI_FONT_INFO *font_info) {
  if (!language || !text) return EFI_INVALID_PARAMETER;
  PackageList *list = database_.Find(handle);
  if (!list) return EFI_NOT_FOUND;
  StringPackage *package = PackageFor(*list, language);
  // Only replaces a string that already exists in this language. Find also refuses id 0 here,
  // which Set relies on.
  if (!package || !package->Find(id)) return EFI_NOT_FOUND;
  std::optional<Font> font;
  if (font_info) font = ReadFont(font_info);
  return SetInPackage(package, id, Text(text), font ? &*font : nullptr) ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS StringService::GetLanguages(EFI_HII_HANDLE handle, CHAR8 *languages, UINTN *size) {
  if (!size || (*size > 0 && !languages)) return EFI_INVALID_PARAMETER;
  PackageList *list = database_.Find(handle);
  if (!list) return EFI_NOT_FOUND;
  std::string joined;
  for (StringPackage *package : StringPackages(*list)) {
    if (!joined.empty()) joined += ';';
    // Gives primary languages in package order: "en-US" and "fr-FR" become "en-US;fr-FR", which
    // needs 12 bytes.
    joined += package->PrimaryLanguage();
  }
  // A list without string packages has no languages to report.
  if (joined.empty()) return EFI_NOT_FOUND;
  return CopyOut(joined, languages, size);
}

EFI_STATUS StringService::GetSecondaryLanguages(EFI_HII_HANDLE handle, const CHAR8 *primary, CHAR8 *languages,
                                                UINTN *size) {
  if (!primary || !size || (*size > 0 && !languages)) return EFI_INVALID_PARAMETER;
  PackageList *list = database_.Find(handle);
  if (!list) return EFI_NOT_FOUND;
  StringPackage *package = PackageFor(*list, primary);
  if (!package) return EFI_INVALID_LANGUAGE;
  // A package with no secondary languages succeeds with an empty string, which still needs 1 byte
  // for its NUL.
  return CopyOut(package->SecondaryLanguages(), languages, size);
}

}  // namespace host::hii
