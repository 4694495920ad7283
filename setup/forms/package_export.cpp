/*
 * Copies a package list out of the HII database and finds single packages in such a copy, checking
 * the stored lengths before relying on them.
 */
#include "package_export.h"

#include "base/pool.h"
#include "support/hii.h"

UINT8 *ExportPackageListBytes(EFI_HII_HANDLE HiiHandle, UINTN *Size) {
  if (!gHiiDatabase || !HiiHandle || !Size) return nullptr;
  UINTN size = 0;
  // Asking with a size of 0 must fail with EFI_BUFFER_TOO_SMALL, which delivers the size needed;
  // another answer means there is no list to fetch.
  if (gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &size, nullptr) != EFI_BUFFER_TOO_SMALL ||
      size < sizeof(EFI_HII_PACKAGE_LIST_HEADER))
    return nullptr;
  auto *list = static_cast<UINT8 *>(AllocatePool(size));
  if (!list) return nullptr;
  // The second call updates size, so the list's own length is checked against the bytes really
  // written. *Size is set only on success.
  if (EFI_ERROR(gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &size,
                                                 reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list))) ||
      size < sizeof(EFI_HII_PACKAGE_LIST_HEADER) ||
      reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list)->PackageLength > size ||
      reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list)->PackageLength < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    FreePool(list);
    return nullptr;
  }
  *Size = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list)->PackageLength;
  return list;
}

const EFI_HII_PACKAGE_HEADER *PackageAt(const UINT8 *List, UINTN ListSize, UINTN Offset) {
  if (Offset >= ListSize || ListSize - Offset < sizeof(EFI_HII_PACKAGE_HEADER)) return nullptr;
  const auto *package = reinterpret_cast<const EFI_HII_PACKAGE_HEADER *>(List + Offset);
  // With ListSize 100 and Offset 90, a Length of 12 is refused since 10 bytes remain. The lower
  // bound keeps a walk that adds Length to Offset moving forward.
  if (package->Length < sizeof(EFI_HII_PACKAGE_HEADER) || package->Length > ListSize - Offset) return nullptr;
  return package;
}
