// A registered package list: its GUID, driver handle and packages. String packages are
// held as their strings; every other package as the bytes it was given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "efi/hii_package.h"
#include "efi/system_table.h"
#include "string_package.h"

namespace host::hii {

struct Package {
  uint8_t type = 0;
  std::vector<uint8_t> bytes;            // header included; unused for string packages
  std::optional<StringPackage> strings;  // string packages

  std::vector<uint8_t> Bytes() const { return strings ? strings->Bytes() : bytes; }
  // The GUID of a GUID package (null for other types).
  const EFI_GUID *Guid() const;
};

struct PackageList {
  EFI_GUID guid{};
  EFI_HANDLE driver = nullptr;
  std::vector<Package> packages;  // without the end package

  // The list as ExportPackageLists writes it: header, packages, end package. Empty when
  // it no longer fits its 32-bit length.
  std::vector<uint8_t> Export() const;
  EFI_HII_HANDLE handle() { return this; }
};

// The packages of a list as a caller hands it over, checked: each package lies inside
// the list, string and keyboard-layout packages are well formed. The end package (or
// the list's length) ends the walk. Nullopt with *why when the list is malformed.
std::optional<std::vector<Package>> ParsePackages(const EFI_HII_PACKAGE_LIST_HEADER *list, std::string *why);

// A device-path package holding the device path at path (nullopt when the path is
// malformed or too long for a package).
std::optional<Package> DevicePathPackage(const void *path);

// The keyboard layouts of a keyboard-layout package, each as its bytes.
std::vector<std::vector<uint8_t>> KeyboardLayouts(const Package &package);
EFI_GUID KeyboardLayoutGuid(const std::vector<uint8_t> &layout);

}  // namespace host::hii
