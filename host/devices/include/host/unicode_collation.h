// Unicode Collation for English: the version 2 protocol ("en") and the older one
// ("eng"), one table behind both. Case folding covers ASCII and Latin-1; FAT names
// use Latin-1 as their OEM character set.
#pragma once

#include "efi/protocol/unicode_collation.h"

namespace host {

class UnicodeCollation {
 public:
  // Installs both protocols on a new handle through these boot services.
  explicit UnicodeCollation(EFI_BOOT_SERVICES *boot_services);
  ~UnicodeCollation();  // uninstalls them
  UnicodeCollation(const UnicodeCollation &) = delete;
  UnicodeCollation &operator=(const UnicodeCollation &) = delete;

  EFI_STATUS status() const { return status_; }  // of the installation
  EFI_HANDLE handle() const { return handle_; }

  // The protocol records themselves, for tests and for direct use on the host.
  static EFI_UNICODE_COLLATION_PROTOCOL *Collation2();
  static EFI_UNICODE_COLLATION_PROTOCOL *Collation();

 private:
  EFI_BOOT_SERVICES *boot_services_;
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS status_;
};

}  // namespace host
