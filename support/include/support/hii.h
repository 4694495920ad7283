// HII string packages: publishing and withdrawing package lists, the languages a list
// offers, choosing among languages, and reading one string as a new pool string.
//
// Every routine reports failure as NULL (or the database's status) and prints nothing.
#pragma once
#include "efi/hii_package.h"
#include "efi/protocol/hii_config_routing.h"
#include "efi/protocol/hii_database.h"
#include "efi/protocol/hii_font.h"
#include "efi/protocol/hii_image.h"
#include "efi/protocol/hii_string.h"

// The HII services of this image, found once at start-up by LocateHiiServices; each is
// NULL while absent. Without the database and string services the helpers give NULL.
extern EFI_HII_DATABASE_PROTOCOL *gHiiDatabase;
extern EFI_HII_STRING_PROTOCOL *gHiiString;
extern EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting;
extern EFI_HII_FONT_PROTOCOL *gHiiFont;
extern EFI_HII_IMAGE_PROTOCOL *gHiiImage;

// Locates all five; EFI_NOT_FOUND when the database or the string service is missing
// (the others may be missing without error).
EFI_STATUS LocateHiiServices();

// Registers one package list holding the given packages, in order, and an end package.
// Each package is given as a 32-bit little-endian length that counts itself, followed
// by the package bytes. The argument list ends with NULL. NULL when there is nothing to
// register or the database refuses.
EFI_HII_HANDLE PublishPackageList(const EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...);

// HII Database RemovePackageList; its result unchanged.
EFI_STATUS WithdrawPackageList(EFI_HII_HANDLE Handle);

// The ';'-separated languages of a package list, a new pool string; NULL when it has
// none or is unknown.
CHAR8 *ListPackageLanguages(EFI_HII_HANDLE Handle);

// The first candidate (of a NULL-ended list) that matches an entry of Supported gives a
// new pool copy of that entry; NULL when none does. RFC 4646 mode (Iso639 FALSE): entries
// are ';'-separated, a candidate matches an entry that begins with it, and a candidate
// that matches nothing is shortened at its last '-' and tried again. ISO 639-2 mode:
// entries are three letters each, packed, and a candidate matches by its first three.
CHAR8 *MatchSupportedLanguage(const CHAR8 *Supported, BOOLEAN Iso639, const CHAR8 *Candidate, ...);

// String Token of a package list in the best of: Language (may be NULL), the language
// "PlatformLang" names, the list's first language. A new pool string, or NULL.
CHAR16 *LookupHiiText(EFI_HII_HANDLE Handle, EFI_STRING_ID Token, const CHAR8 *Language);

// The best of Language (may be NULL), "PlatformLang" and the first entry of Supported
// (';'-separated), as a new pool string; NULL when none matches.
CHAR8 *ChoosePlatformLanguage(const CHAR8 *Supported, const CHAR8 *Language);
