/*
 * Converts HII package lists between their byte form and Package records. ParsePackages walks a
 * list in the caller's memory, decodes string packages into StringPackage and keeps other types as
 * raw bytes, checking the inner layout of GUID and keyboard-layout packages. Export goes the other
 * way, joining the bytes of each package and adding the end package that parsing drops.
 * WalkLayouts serves both the check while parsing and the later extraction in KeyboardLayouts.
 */
#include "package_list.h"

#include <cstring>

#include "byte_io.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/hii_database.h"

namespace host::hii {

namespace {

constexpr size_t kListHeader = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr size_t kPackageHeader = sizeof(EFI_HII_PACKAGE_HEADER);
constexpr size_t kKeyboardCount = 2;  // UINT16 LayoutCount after the header
constexpr size_t kMaximumDevicePath = 0x10000;

// Walks the layouts of a keyboard-layout package; false when one leaves the package.
template <typename Visit>
bool WalkLayouts(const uint8_t *p, size_t size, Visit visit) {
  if (size < kPackageHeader + kKeyboardCount) return false;
  const uint16_t count = Read16(p + kPackageHeader);
  size_t at = kPackageHeader + kKeyboardCount;
  for (uint16_t i = 0; i < count; ++i) {
    if (size - at < sizeof(EFI_HII_KEYBOARD_LAYOUT)) return false;
    const uint16_t length = Read16(p + at);
    // length covers the whole layout. The lower bound keeps the walk moving and guarantees that
    // the GUID field is there; the upper bound keeps size - at from wrapping.
    if (length < sizeof(EFI_HII_KEYBOARD_LAYOUT) || length > size - at) return false;
    visit(p + at, length);
    at += length;
  }
  return true;
}

}  // namespace

const EFI_GUID *Package::Guid() const {
  if (type != EFI_HII_PACKAGE_TYPE_GUID) return nullptr;
  return reinterpret_cast<const EFI_GUID *>(bytes.data() + kPackageHeader);
}

std::vector<uint8_t> PackageList::Export() const {
  std::vector<uint8_t> out(kListHeader);
  std::memcpy(out.data(), &guid, sizeof guid);
  for (const Package &package : packages) {
    std::vector<uint8_t> bytes = package.Bytes();
    // A string package that outgrew its length field gives no bytes, and the whole export then
    // fails rather than leave it out.
    if (bytes.empty()) return {};
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // Even an empty list gets this, so it exports as 24 bytes: a 20-byte list header and a 4-byte
  // end package.
  Put32(&out, PackageHeaderWord(kPackageHeader, EFI_HII_PACKAGE_END));
  if (out.size() > 0xFFFFFFFFULL) return {};
  Patch32(&out, offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), static_cast<uint32_t>(out.size()));
  return out;
}

std::optional<std::vector<Package>> ParsePackages(const EFI_HII_PACKAGE_LIST_HEADER *list, std::string *why) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(list);
  const uint32_t total = Read32(p + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
  if (total < kListHeader) {
    *why = "the package list is shorter than its header";
    return std::nullopt;
  }
  std::vector<Package> packages;
  // at never passes total, so the subtraction cannot wrap. One to three leftover bytes are too few
  // for a header and end the walk without an error.
  for (size_t at = kListHeader; total - at >= kPackageHeader;) {
    const uint32_t length = PackageLength(p + at);
    const uint8_t type = PackageType(p + at);
    if (type == EFI_HII_PACKAGE_END) break;
    // A length of zero would keep the walk on the same package forever.
    if (length < kPackageHeader || length > total - at) {
      *why = "a package runs past the end of its list";
      return std::nullopt;
    }
    Package package;
    package.type = type;
    if (type == EFI_HII_PACKAGE_STRINGS) {
      package.strings = StringPackage::Parse(p + at, length, why);
      if (!package.strings) return std::nullopt;
    } else {
      package.bytes.assign(p + at, p + at + length);
      if (type == EFI_HII_PACKAGE_TYPE_GUID && length < sizeof(EFI_HII_GUID_PACKAGE_HDR)) {
        *why = "a GUID package is shorter than its GUID";
        return std::nullopt;
      }
      // The visitor does nothing because only the result matters here; KeyboardLayouts can then
      // ignore it for parsed packages.
      if (type == EFI_HII_PACKAGE_KEYBOARD_LAYOUT && !WalkLayouts(p + at, length, [](const uint8_t *, size_t) {})) {
        *why = "a keyboard layout runs past its package";
        return std::nullopt;
      }
    }
    packages.push_back(std::move(package));
    at += length;
  }
  return packages;
}

std::optional<Package> DevicePathPackage(const void *path) {
  const uint8_t *start = static_cast<const uint8_t *>(path);
  size_t size = 0;
  for (;;) {
    const uint8_t *node = start + size;
    const uint16_t length = Read16(node + 2);
    // A node must cover its own 4-byte header or the walk would not advance.
    if (length < 4 || size + length > kMaximumDevicePath) return std::nullopt;
    size += length;
    // The end node is already counted in size, so a path of that node alone gives size 4 and an
    // 8-byte package.
    if (node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
  }
  Package package;
  package.type = EFI_HII_PACKAGE_DEVICE_PATH;
  Put32(&package.bytes, PackageHeaderWord(static_cast<uint32_t>(kPackageHeader + size), EFI_HII_PACKAGE_DEVICE_PATH));
  PutBytes(&package.bytes, start, size);
  return package;
}

std::vector<std::vector<uint8_t>> KeyboardLayouts(const Package &package) {
  std::vector<std::vector<uint8_t>> layouts;
  if (package.type != EFI_HII_PACKAGE_KEYBOARD_LAYOUT) return layouts;
  WalkLayouts(package.bytes.data(), package.bytes.size(),
              [&](const uint8_t *layout, size_t length) { layouts.emplace_back(layout, layout + length); });
  return layouts;
}

EFI_GUID KeyboardLayoutGuid(const std::vector<uint8_t> &layout) {
  EFI_GUID guid;
  // No length is checked, so layout must hold at least the fixed part, as those from
  // KeyboardLayouts do.
  std::memcpy(&guid, layout.data() + offsetof(EFI_HII_KEYBOARD_LAYOUT, Guid), sizeof guid);
  return guid;
}

}  // namespace host::hii
