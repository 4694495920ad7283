// The hosted platform's HII services: the HII Database and HII String protocols over
// the binary package formats of the UEFI specification.
//
// The database keeps each package list as it was given (form, GUID, device-path,
// keyboard-layout and other packages byte for byte) and holds its string packages as
// strings by id, so that NewString and SetString can change them; ExportPackageLists
// writes string packages back in the standard block form (as given until a string
// changes). Strings may arrive in every block form, SCSU-compressed ones included
// (but not SCSU's extended windows, which reach beyond UCS-2); a malformed package list
// is refused whole with EFI_INVALID_PARAMETER. Languages are matched without regard to
// case; GetString answers EFI_INVALID_LANGUAGE for a string that exists only in other
// languages, and GetLanguages EFI_NOT_FOUND for a list without string packages.
// NewString gives the new id to every language of the list, with the same text.
// A driver handle that carries a device path gives its package list a device-path
// package. Keyboard layouts are found in keyboard-layout packages; setting one signals
// the keyboard-layout event group.
//
// Usage (the machine, or a test, once the core stands):
//   std::unique_ptr<host::Hii> hii = host::InstallHii(core);
// Images then find both protocols by GUID; destroying the object uninstalls them.
#pragma once

#include <memory>

#include "efi/protocol/hii_database.h"
#include "efi/protocol/hii_string.h"
#include "host/core.h"

namespace host {

class Hii {
 public:
  ~Hii();
  Hii(const Hii &) = delete;
  Hii &operator=(const Hii &) = delete;

  // The handle both protocols are installed on.
  EFI_HANDLE handle() const;
  EFI_HII_DATABASE_PROTOCOL *Database();
  EFI_HII_STRING_PROTOCOL *String();

  struct Impl;

 private:
  friend std::unique_ptr<Hii> InstallHii(Core &core);
  explicit Hii(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Installs HII Database and HII String on a new handle through the core's boot
// services; null when the installation fails (for example when another HII database is
// already installed).
std::unique_ptr<Hii> InstallHii(Core &core);

}  // namespace host
