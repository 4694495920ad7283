// Finding form sets in the package lists of the HII database.
#include "base/guards.h"
#include "base/memory.h"
#include "efi/protocol/device_path.h"
#include "forms/form_sets.h"
#include "forms/ifr_walk.h"
#include "package_export.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/hii.h"

namespace {

// The first FORM_SET opcode of a forms package, or NULL.
const EFI_IFR_OP_HEADER *FirstFormSet(const UINT8 *Package, UINTN Size) {
  // The opcodes begin right after the package header, and each one's Length leads to the next.
  for (UINTN offset = sizeof(EFI_HII_PACKAGE_HEADER); offset < Size;) {
    const EFI_IFR_OP_HEADER *op = IfrOpcodeAt(Package, Size, offset);
    if (!op) return nullptr;
    // The first form set decides: if it is too short for its class GUIDs, the package counts as
    // having none, and later opcodes are not tried.
    if (op->OpCode == EFI_IFR_FORM_SET_OP) return IsWholeFormSet(op) ? op : nullptr;
    offset += op->Length;
  }
  return nullptr;
}

}  // namespace

// The outputs are cleared first and the size is set last, so a caller sees null and 0 after any
// failure past the argument check. On success the caller owns the buffer.
EFI_STATUS ExportFormSetOpcodes(EFI_HII_HANDLE HiiHandle, UINT8 **Opcodes, UINTN *Size) {
  if (!Opcodes || !Size) return EFI_INVALID_PARAMETER;
  *Opcodes = nullptr;
  *Size = 0;
  UINTN list_size = 0;
  PoolPtr<UINT8> list(ExportPackageListBytes(HiiHandle, &list_size));
  if (!list) return EFI_OUT_OF_RESOURCES;
  // Two passes: measure, then copy.
  UINTN total = 0;
  // Both passes walk the same private copy of the list with the same tests, so the second writes
  // exactly the number of bytes the first counted.
  for (int pass = 0; pass < 2; ++pass) {
    UINTN copied = 0;
    for (UINTN offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER); offset < list_size;) {
      const EFI_HII_PACKAGE_HEADER *package = PackageAt(list.Get(), list_size, offset);
      // A package that cannot be read ends the walk just as the end package does; form sets found
      // before it still count.
      if (!package || package->Type == EFI_HII_PACKAGE_END) break;
      if (package->Type == EFI_HII_PACKAGE_FORMS) {
        const EFI_IFR_OP_HEADER *form_set = FirstFormSet(list.Get() + offset, package->Length);
        if (form_set) {
          if (pass == 1) CopyMem(*Opcodes + copied, form_set, form_set->Length);
          copied += form_set->Length;
        }
      }
      offset += package->Length;
    }
    if (pass == 0) {
      // A list without a usable form set stops here, before a buffer of zero bytes would be
      // requested.
      if (copied == 0) return EFI_NOT_FOUND;
      total = copied;
      *Opcodes = static_cast<UINT8 *>(AllocatePool(total));
      if (!*Opcodes) return EFI_OUT_OF_RESOURCES;
    }
  }
  *Size = total;
  return EFI_SUCCESS;
}

BOOLEAN FindFormSetByClass(EFI_HII_HANDLE HiiHandle, const EFI_GUID *ClassGuid, EFI_STRING_ID *Title,
                           EFI_STRING_ID *Help, EFI_GUID *FormSetGuid) {
  if (!ClassGuid) return FALSE;
  PoolPtr<UINT8> opcodes;
  UINTN size = 0;
  if (EFI_ERROR(ExportFormSetOpcodes(HiiHandle, opcodes.Receive(), &size))) return FALSE;
  // The copied form sets lie end to end, so adding Length steps from one form set straight to the
  // next.
  for (UINTN offset = 0; offset < size;) {
    const EFI_IFR_OP_HEADER *op = IfrOpcodeAt(opcodes.Get(), size, offset);
    if (!op) return FALSE;
    const auto *form_set = reinterpret_cast<const EFI_IFR_FORM_SET *>(op);
    // The class GUIDs follow the fixed part of the opcode.
    const UINT8 *classes = reinterpret_cast<const UINT8 *>(op) + sizeof(EFI_IFR_FORM_SET);
    // The low two bits of Flags hold the number of class GUIDs, 0 to 3; Flags of 2 means two
    // comparisons. IsWholeFormSet has already checked, during the export, that they fit in the
    // opcode.
    for (UINTN i = 0; i < (form_set->Flags & 3u); ++i) {
      if (CompareMem(classes + i * sizeof(EFI_GUID), ClassGuid, sizeof(EFI_GUID)) != 0) continue;
      if (Title) *Title = form_set->FormSetTitle;
      if (Help) *Help = form_set->Help;
      if (FormSetGuid) CopyMem(FormSetGuid, &form_set->Guid, sizeof(EFI_GUID));
      return TRUE;
    }
    offset += op->Length;
  }
  return FALSE;
}

CHAR16 *GetPackageListDevicePathText(EFI_HII_HANDLE HiiHandle) {
  if (!gHiiDatabase) return nullptr;
  EFI_HANDLE driver = nullptr;
  if (EFI_ERROR(gHiiDatabase->GetPackageListHandle(gHiiDatabase, HiiHandle, &driver)) || !driver) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(driver);
  if (!path) return nullptr;
  return ConvertDevicePathToText(path, FALSE, FALSE);
}

EFI_HII_HANDLE *ListHiiHandles() {
  if (!gHiiDatabase) return nullptr;
  UINTN size = 0;
  // This call only asks for the size in bytes, so any other status, success included, means there
  // is no list to return.
  if (gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr) !=
      EFI_BUFFER_TOO_SMALL)
    return nullptr;
  // Room for the NULL that ends the array.
  PoolPtr<EFI_HII_HANDLE> handles(static_cast<EFI_HII_HANDLE *>(AllocateZeroPool(size + sizeof(EFI_HII_HANDLE))));
  if (!handles) return nullptr;
  // The size passed still leaves out the extra slot, so the last entry stays zero and ends the
  // array. If the handles no longer fit, the call fails and the result is null.
  if (EFI_ERROR(
          gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles.Get())))
    return nullptr;
  return handles.Release();
}
