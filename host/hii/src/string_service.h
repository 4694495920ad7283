// The HII String protocol's members over the database's string packages.
#pragma once

#include "database.h"
#include "efi/protocol/hii_string.h"

namespace host::hii {

// Holds no string state of its own: the members work on the database the constructor was given, so
// two services built over one database see the same strings.
class StringService {
 public:
  explicit StringService(Database &database) : database_(database) {}

  EFI_STATUS NewString(EFI_HII_HANDLE list, EFI_STRING_ID *id, const CHAR8 *language, const CHAR16 *language_name,
                       const CHAR16 *text, const EFI_FONT_INFO *font);
  EFI_STATUS GetString(const CHAR8 *language, EFI_HII_HANDLE list, EFI_STRING_ID id, EFI_STRING text, UINTN *size,
                       EFI_FONT_INFO **font);
  EFI_STATUS SetString(EFI_HII_HANDLE list, EFI_STRING_ID id, const CHAR8 *language, const CHAR16 *text,
                       const EFI_FONT_INFO *font);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE list, CHAR8 *languages, UINTN *size);
  EFI_STATUS GetSecondaryLanguages(EFI_HII_HANDLE list, const CHAR8 *primary, CHAR8 *languages, UINTN *size);

 private:
  // Borrowed, not owned: the database must outlive this object. A reference member also rules out
  // assignment between services.
  Database &database_;
};

}  // namespace host::hii
