// A package list exported from the HII database into a new pool buffer.
#pragma once
#include "efi/hii_package.h"

// The list's bytes and their count, checked: the header's length equals what the
// database wrote and lies inside it. NULL when the list is unknown or memory is short.
UINT8 *ExportPackageListBytes(EFI_HII_HANDLE HiiHandle, UINTN *Size);

// The package at Offset of a list of ListSize bytes, or NULL when none lies wholly there.
const EFI_HII_PACKAGE_HEADER *PackageAt(const UINT8 *List, UINTN ListSize, UINTN Offset);
