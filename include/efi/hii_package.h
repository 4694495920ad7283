// HII handles and identifiers, package lists and the package header, and the GUID,
// device-path and form package headers. Package records are byte-packed.
#pragma once
#include "efi/types.h"

typedef VOID *EFI_HII_HANDLE;
typedef UINT16 EFI_STRING_ID;
typedef CHAR16 *EFI_STRING;
typedef UINT16 EFI_IMAGE_ID;
typedef UINT16 EFI_ANIMATION_ID;
typedef UINT16 EFI_QUESTION_ID;
typedef UINT16 EFI_FORM_ID;
typedef UINT16 EFI_VARSTORE_ID;
typedef UINT16 EFI_DEFAULT_ID;

// Class GUID of the form sets a setup front end lists as platform configuration.
#define EFI_HII_PLATFORM_SETUP_FORMSET_GUID \
  EFI_GUID_INIT(0x93039971, 0x8545, 0x4b04, 0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e)
inline constexpr EFI_GUID gEfiHiiPlatformSetupFormsetGuid = EFI_HII_PLATFORM_SETUP_FORMSET_GUID;

#pragma pack(push, 1)
// Followed by the packages, the last of type EFI_HII_PACKAGE_END. PackageLength counts this header.
struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;
};

struct EFI_HII_PACKAGE_HEADER {
  UINT32 Length : 24;  // of the whole package, this header included
  UINT32 Type : 8;
};

struct EFI_HII_GUID_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
  // data follows
};

// Followed by a device path (instance ended by the end node).
struct EFI_HII_DEVICE_PATH_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
};

// Followed by the IFR opcodes (efi/hii_ifr.h).
struct EFI_HII_FORM_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
};
#pragma pack(pop)

static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20 &&
              offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength) == 16);
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);
static_assert(sizeof(EFI_HII_GUID_PACKAGE_HDR) == 20 && offsetof(EFI_HII_GUID_PACKAGE_HDR, Guid) == 4);
static_assert(sizeof(EFI_HII_DEVICE_PATH_PACKAGE_HDR) == 4 && sizeof(EFI_HII_FORM_PACKAGE_HDR) == 4);

// EFI_HII_PACKAGE_HEADER.Type
#define EFI_HII_PACKAGE_TYPE_ALL 0x00
#define EFI_HII_PACKAGE_TYPE_GUID 0x01
#define EFI_HII_PACKAGE_FORMS 0x02
#define EFI_HII_PACKAGE_STRINGS 0x04
#define EFI_HII_PACKAGE_FONTS 0x05
#define EFI_HII_PACKAGE_IMAGES 0x06
#define EFI_HII_PACKAGE_SIMPLE_FONTS 0x07
#define EFI_HII_PACKAGE_DEVICE_PATH 0x08
#define EFI_HII_PACKAGE_KEYBOARD_LAYOUT 0x09
#define EFI_HII_PACKAGE_ANIMATIONS 0x0A
#define EFI_HII_PACKAGE_END 0xDF
#define EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN 0xE0
#define EFI_HII_PACKAGE_TYPE_SYSTEM_END 0xFF
