// HII String protocol. Languages are RFC 4646 codes; language lists are ';'-separated.
#pragma once
#include "efi/hii_font_package.h"
#include "efi/hii_package.h"
#include "efi/system_table.h"

// Declares access to the translated strings of a package list. A string is named by package list
// handle, string ID and language together, so one ID stands for the same text in several
// languages. NewString creates the ID, GetString and SetString work on it, and the two language
// calls tell which translations exist.
#define EFI_HII_STRING_PROTOCOL_GUID \
  EFI_GUID_INIT(0x0fd96974, 0x23aa, 0x4cdc, 0xb9, 0xcb, 0x98, 0xd1, 0x77, 0x50, 0x32, 0x2a)
inline constexpr EFI_GUID gEfiHiiStringProtocolGuid = EFI_HII_STRING_PROTOCOL_GUID;

struct EFI_HII_STRING_PROTOCOL {
  EFI_STATUS(EFIAPI *NewString)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                EFI_STRING_ID *StringId, const CHAR8 *Language, const CHAR16 *LanguageName,
                                const CHAR16 *String, const EFI_FONT_INFO *StringFontInfo);
  // StringSize is in bytes; EFI_BUFFER_TOO_SMALL reports the size needed.
  EFI_STATUS(EFIAPI *GetString)(const EFI_HII_STRING_PROTOCOL *This, const CHAR8 *Language,
                                EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                                UINTN *StringSize, EFI_FONT_INFO **StringFontInfo);
  // Changes an existing string; a new ID comes from NewString.
  EFI_STATUS(EFIAPI *SetString)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                EFI_STRING_ID StringId, const CHAR8 *Language, const CHAR16 *String,
                                const EFI_FONT_INFO *StringFontInfo);
  // LanguagesSize is in bytes and counts the terminator: "en-US;fr-FR" needs 12. These are CHAR8,
  // so bytes match characters here, unlike in GetString, where 5 characters need 12 bytes.
  EFI_STATUS(EFIAPI *GetLanguages)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                   CHAR8 *Languages, UINTN *LanguagesSize);
  EFI_STATUS(EFIAPI *GetSecondaryLanguages)(const EFI_HII_STRING_PROTOCOL *This, EFI_HII_HANDLE PackageList,
                                            const CHAR8 *PrimaryLanguage, CHAR8 *SecondaryLanguages,
                                            UINTN *SecondaryLanguagesSize);
};
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, GetString) == 8 && offsetof(EFI_HII_STRING_PROTOCOL, GetLanguages) == 24 &&
              sizeof(EFI_HII_STRING_PROTOCOL) == 40);
