// Finding a form set in the HII database and reading it with its stores.
#include "base/globals.h"
#include "base/guards.h"
#include "browser.h"
#include "ifr_reader.h"
#include "storage.h"
#include "support/hii.h"

namespace browser {

EFI_STATUS OpenFormSet(EFI_HII_HANDLE Hii, const EFI_GUID *FormSetGuid, FormSet *Out) {
  if (!gHiiDatabase) return EFI_NOT_FOUND;
  UINTN size = 0;
  if (gHiiDatabase->ExportPackageLists(gHiiDatabase, Hii, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
    return EFI_NOT_FOUND;
  PoolPtr<UINT8> list(static_cast<UINT8 *>(AllocatePool(size)));
  if (!list) return EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(gHiiDatabase->ExportPackageLists(gHiiDatabase, Hii, &size,
                                                 reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list.Get()))))
    return EFI_NOT_FOUND;
  const auto *header = reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.Get());
  if (size < sizeof *header || header->PackageLength > size) return EFI_INVALID_PARAMETER;
  const UINTN end = header->PackageLength;
  EFI_STATUS result = EFI_NOT_FOUND;
  for (UINTN offset = sizeof *header; offset + sizeof(EFI_HII_PACKAGE_HEADER) <= end;) {
    const auto *package = reinterpret_cast<const EFI_HII_PACKAGE_HEADER *>(list.Get() + offset);
    if (package->Length < sizeof(EFI_HII_PACKAGE_HEADER) || package->Length > end - offset)
      return EFI_INVALID_PARAMETER;
    if (package->Type == EFI_HII_PACKAGE_END) break;
    if (package->Type == EFI_HII_PACKAGE_FORMS) {
      EFI_STATUS status = ReadFormSet(list.Get() + offset, package->Length, FormSetGuid, Out);
      if (status == EFI_SUCCESS) {
        result = EFI_SUCCESS;
        break;
      }
      ReleaseFormSet(Out);
      // A later package may hold the form set; a malformed one is still reported.
      if (status != EFI_NOT_FOUND) return status;
    }
    offset += package->Length;
  }
  if (EFI_ERROR(result)) return result;
  Out->Hii = Hii;
  gHiiDatabase->GetPackageListHandle(gHiiDatabase, Hii, &Out->DriverHandle);
  if (Out->DriverHandle) {
    VOID *access = nullptr;
    if (gBS->HandleProtocol(Out->DriverHandle, &gEfiHiiConfigAccessProtocolGuid, &access) == EFI_SUCCESS)
      Out->Access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(access);
  }
  return LoadStores(*Out);
}

}  // namespace browser
