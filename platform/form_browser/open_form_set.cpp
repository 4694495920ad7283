// Finding a form set in the HII database and reading it with its stores.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "browser.h"
#include "ifr_reader.h"
#include "storage.h"
#include "support/hii.h"

namespace browser {

namespace {

// The package list as the database exports it, a pool copy; *Size its bytes.
EFI_STATUS ExportList(EFI_HII_HANDLE Hii, PoolPtr<UINT8> &List, UINTN *Size) {
  if (!gHiiDatabase) return EFI_NOT_FOUND;
  UINTN size = 0;
  if (gHiiDatabase->ExportPackageLists(gHiiDatabase, Hii, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
    return EFI_NOT_FOUND;
  List.Reset(static_cast<UINT8 *>(AllocatePool(size)));
  if (!List) return EFI_OUT_OF_RESOURCES;
  if (EFI_ERROR(gHiiDatabase->ExportPackageLists(gHiiDatabase, Hii, &size,
                                                 reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List.Get()))))
    return EFI_NOT_FOUND;
  *Size = size;
  return EFI_SUCCESS;
}

UINTN PackageLength(const UINT8 *Package) {
  return Package[0] | static_cast<UINTN>(Package[1]) << 8 | static_cast<UINTN>(Package[2]) << 16;
}

// Reads the form set Guid (NULL: the first) out of the first forms package of the list that
// holds it. EFI_ALREADY_STARTED, reading nothing, when that package is byte for byte
// Unchanged (a package as ReadFormSet copied it), so an unchanged form set is not read again.
EFI_STATUS ReadFormSetOfList(EFI_HII_HANDLE Hii, const EFI_GUID *Guid, const UINT8 *Unchanged, FormSet *Out) {
  PoolPtr<UINT8> list;
  UINTN size = 0;
  if (EFI_STATUS status = ExportList(Hii, list, &size); EFI_ERROR(status)) return status;
  const auto *header = reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.Get());
  if (size < sizeof *header || header->PackageLength > size) return EFI_INVALID_PARAMETER;
  const UINTN end = header->PackageLength;
  const UINTN unchanged_length = Unchanged ? PackageLength(Unchanged) : 0;
  for (UINTN offset = sizeof *header; offset + sizeof(EFI_HII_PACKAGE_HEADER) <= end;) {
    const auto *package = reinterpret_cast<const EFI_HII_PACKAGE_HEADER *>(list.Get() + offset);
    if (package->Length < sizeof(EFI_HII_PACKAGE_HEADER) || package->Length > end - offset)
      return EFI_INVALID_PARAMETER;
    if (package->Type == EFI_HII_PACKAGE_END) break;
    if (package->Type == EFI_HII_PACKAGE_FORMS) {
      if (Unchanged && package->Length == unchanged_length &&
          CompareMem(list.Get() + offset, Unchanged, unchanged_length) == 0)
        return EFI_ALREADY_STARTED;
      EFI_STATUS status = ReadFormSet(list.Get() + offset, package->Length, Guid, Out);
      if (status == EFI_SUCCESS) return EFI_SUCCESS;
      ReleaseFormSet(Out);
      // A later package may hold the form set; a malformed one is still reported.
      if (status != EFI_NOT_FOUND) return status;
    }
    offset += package->Length;
  }
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS OpenFormSet(EFI_HII_HANDLE Hii, const EFI_GUID *FormSetGuid, FormSet *Out) {
  if (EFI_STATUS status = ReadFormSetOfList(Hii, FormSetGuid, nullptr, Out); EFI_ERROR(status)) return status;
  Out->Hii = Hii;
  gHiiDatabase->GetPackageListHandle(gHiiDatabase, Hii, &Out->DriverHandle);
  if (Out->DriverHandle) {
    VOID *access = nullptr;
    if (gBS->HandleProtocol(Out->DriverHandle, &gEfiHiiConfigAccessProtocolGuid, &access) == EFI_SUCCESS)
      Out->Access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(access);
  }
  return LoadStores(*Out);
}

EFI_STATUS ReloadFormSet(FormSet &Set) {
  if (!Set.Package) return EFI_ALREADY_STARTED;
  FormSet fresh{};
  if (EFI_STATUS status = ReadFormSetOfList(Set.Hii, &Set.Guid, Set.Package, &fresh); status != EFI_SUCCESS)
    return status;
  // Questions without a store keep the values the browser holds for them.
  for (UINTN i = 0; i < fresh.Statements.Count(); ++i) {
    Statement &now = fresh.Statements[i];
    if (!now.IsQuestion || now.QuestionId == 0 || now.VarStoreId != 0) continue;
    for (UINTN j = 0; j < Set.Statements.Count(); ++j) {
      const Statement &was = Set.Statements[j];
      if (was.QuestionId != now.QuestionId) continue;
      now.OwnValue = was.OwnValue;
      now.SavedValue = was.SavedValue;
      now.StringValue = was.StringValue;
      break;
    }
  }
  // The stores (with their edit copies) stay; the rest is the new reading.
  Set.Forms.Swap(fresh.Forms);
  Set.Statements.Swap(fresh.Statements);
  Set.Options.Swap(fresh.Options);
  Set.Defaults.Swap(fresh.Defaults);
  Set.Conditions.Swap(fresh.Conditions);
  Set.DefaultStores.Swap(fresh.DefaultStores);
  UINT8 *package = Set.Package;
  Set.Package = fresh.Package;
  fresh.Package = package;
  ReleaseFormSet(&fresh);  // the old reading and the stores read afresh, which have no copies
  return EFI_SUCCESS;
}

}  // namespace browser
