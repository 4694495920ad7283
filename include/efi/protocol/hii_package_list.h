// HII Package List protocol: on an image handle, the package list from the image's resources.
// The interface pointer is the package list itself.
#pragma once
#include "efi/hii_package.h"

#define EFI_HII_PACKAGE_LIST_PROTOCOL_GUID \
  EFI_GUID_INIT(0x6a1ee763, 0xd47a, 0x43b4, 0xaa, 0xbe, 0xef, 0x1d, 0xe2, 0xab, 0x56, 0xfc)
inline constexpr EFI_GUID gEfiHiiPackageListProtocolGuid = EFI_HII_PACKAGE_LIST_PROTOCOL_GUID;

typedef EFI_HII_PACKAGE_LIST_HEADER *EFI_HII_PACKAGE_LIST_PROTOCOL;
