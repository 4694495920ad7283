// Unicode Collation protocol. Version 2 names its languages in RFC 4646 form ("en"),
// the older version in ISO 639-2 form ("eng"); the table is the same.
#pragma once
#include "efi/system_table.h"

// Declares the function table for case-insensitive comparison, pattern matching, case conversion
// and FAT name conversion, found under either of two GUIDs that share one layout.
#define EFI_UNICODE_COLLATION_PROTOCOL2_GUID \
  EFI_GUID_INIT(0xa4c751fc, 0x23ae, 0x4c3e, 0x92, 0xe9, 0x49, 0x64, 0xcf, 0x63, 0xf3, 0x49)
inline constexpr EFI_GUID gEfiUnicodeCollation2ProtocolGuid = EFI_UNICODE_COLLATION_PROTOCOL2_GUID;
#define EFI_UNICODE_COLLATION_PROTOCOL_GUID \
  EFI_GUID_INIT(0x1d85cd7f, 0xf43d, 0x11d2, 0x9a, 0x0c, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiUnicodeCollationProtocolGuid = EFI_UNICODE_COLLATION_PROTOCOL_GUID;

struct EFI_UNICODE_COLLATION_PROTOCOL {
  INTN(EFIAPI *StriColl)(EFI_UNICODE_COLLATION_PROTOCOL *This, const CHAR16 *Str1, const CHAR16 *Str2);
  BOOLEAN(EFIAPI *MetaiMatch)(EFI_UNICODE_COLLATION_PROTOCOL *This, const CHAR16 *String, const CHAR16 *Pattern);
  VOID(EFIAPI *StrLwr)(EFI_UNICODE_COLLATION_PROTOCOL *This, CHAR16 *Str);
  VOID(EFIAPI *StrUpr)(EFI_UNICODE_COLLATION_PROTOCOL *This, CHAR16 *Str);
  // Reads at most FatSize characters and stops early at a null. String needs room for the
  // terminator too: an 11-byte name can need 12 CHAR16, or 24 bytes.
  VOID(EFIAPI *FatToStr)(EFI_UNICODE_COLLATION_PROTOCOL *This, UINTN FatSize, const CHAR8 *Fat, CHAR16 *String);
  // The result is inverted from the usual sense: TRUE means some character could not be converted
  // and was replaced by an underscore.
  BOOLEAN(EFIAPI *StrToFat)(EFI_UNICODE_COLLATION_PROTOCOL *This, const CHAR16 *String, UINTN FatSize, CHAR8 *Fat);
  // Parse by the GUID used: the newer form separates codes with semicolons ("en;fr"), the older
  // packs three-letter codes together ("engfra").
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_UNICODE_COLLATION_PROTOCOL, MetaiMatch) == 8 &&
              offsetof(EFI_UNICODE_COLLATION_PROTOCOL, FatToStr) == 32 &&
              offsetof(EFI_UNICODE_COLLATION_PROTOCOL, SupportedLanguages) == 48 &&
              sizeof(EFI_UNICODE_COLLATION_PROTOCOL) == 56);

typedef EFI_UNICODE_COLLATION_PROTOCOL EFI_UNICODE_COLLATION2_PROTOCOL;
