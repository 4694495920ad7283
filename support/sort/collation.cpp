// Case-insensitive text comparison through the platform's Unicode Collation.
#include "support/collation.h"

#include "base/globals.h"
#include "base/string.h"
#include "efi/protocol/unicode_collation.h"

namespace {

// Compares through a collation protocol that is located on first use and kept here for later
// calls. While none is found, each call looks again and falls back to StriCmp.
EFI_UNICODE_COLLATION_PROTOCOL *gCollation = nullptr;

}  // namespace

INTN EFIAPI CompareTextCaseless(const VOID *First, const VOID *Second) {
  // The arguments are addresses of string pointers, as for sorting an array of CHAR16 *.
  const CHAR16 *first = *static_cast<const CHAR16 *const *>(First);
  const CHAR16 *second = *static_cast<const CHAR16 *const *>(Second);
  if (!gCollation && gBS) {
    VOID *interface = nullptr;
    if (gBS->LocateProtocol(&gEfiUnicodeCollation2ProtocolGuid, nullptr, &interface) == EFI_SUCCESS)
      gCollation = static_cast<EFI_UNICODE_COLLATION_PROTOCOL *>(interface);
  }
  if (!gCollation) return StriCmp(first, second);
  return gCollation->StriColl(gCollation, first, second);
}
