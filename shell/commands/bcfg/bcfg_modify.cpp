// bcfg mod, modf, modp, modh: a new description or device path for an existing option,
// keeping its attributes and optional data.
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "bcfg_command.h"
#include "efi/global_variable.h"
#include "support/device_path.h"

namespace {

// Changes one part of an existing option: reads its record, replaces either the description or the
// path, and writes the record back. A new path comes from a handle or a file and is built before
// the variable is read, so a bad handle or file name ends the command with the option untouched.
// For a handle, the target decides what is accepted: a boot option needs a controller or a handle
// with a device path, while a driver option needs a handle that is neither, whose loaded image
// supplies the path.
SHELL_STATUS HandlePath(const BcfgOperation &Op, EFI_DEVICE_PATH_PROTOCOL **Path) {
  *Path = nullptr;
  EFI_HANDLE handle = HandleOfIndex(Op.HandleIndex);
  if (handle == nullptr) return SHELL_INVALID_PARAMETER;
  EFI_DEVICE_PATH_PROTOCOL *devicePath = GetHandleDevicePath(handle);
  if (IsControllerHandle(handle) || devicePath != nullptr) {
    if (Op.Target == BcfgTarget::Driver) {
      BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, u"Handle should point to driver image.");
      return SHELL_NOT_FOUND;
    }
    // A controller without a path leaves the record without one; the write refuses it.
    if (devicePath != nullptr) *Path = DuplicateDevicePath(devicePath);
    return SHELL_SUCCESS;
  }
  if (Op.Target == BcfgTarget::Boot) {
    BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, u"Handle should point to controller.");
    return SHELL_NOT_FOUND;
  }
  *Path = LoadedImagePath(handle);
  return *Path != nullptr ? SHELL_SUCCESS : SHELL_NOT_FOUND;
}

// Frees the record's parts however the command ends.
class RecordGuard {
 public:
  ~RecordGuard() { FreeLoadOptionRecord(&record_); }
  LoadOptionRecord *Get() { return &record_; }

 private:
  // Starts zeroed, so the destructor finds no stray pointers if the command ends before the record
  // is filled.
  LoadOptionRecord record_{};
};

}  // namespace

// Number1 indexes Order directly, so the caller must already have checked it against Count; that
// also rules out a null Order.
SHELL_STATUS BcfgModify(const BcfgOperation &Op) {
  switch (Op.Type) {
    case BcfgType::Modify:
      if (Op.Description == nullptr) return SHELL_INVALID_PARAMETER;
      break;
    case BcfgType::ModifyHandle:
      if (Op.HandleIndex == 0) return SHELL_INVALID_PARAMETER;
      break;
    default:
      if (Op.FileName == nullptr) return SHELL_INVALID_PARAMETER;
      break;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path;
  if (Op.Type == BcfgType::ModifyHandle) {
    SHELL_STATUS status = HandlePath(Op, path.Receive());
    if (status != SHELL_SUCCESS) return status;
  } else if (Op.Type != BcfgType::Modify) {
    SHELL_STATUS status = PathFromFile(Op.FileName, Op.Type == BcfgType::ModifyPartition, path.Receive());
    if (status != SHELL_SUCCESS) return status;
  }

  CHAR16 name[LoadOptionNameLength];
  FormatLoadOptionName(KindOf(Op.Target), Op.Order[Op.Number1], name);
  RecordGuard record;
  if (EFI_ERROR(ReadLoadOptionVariable(name, &gEfiGlobalVariableGuid, record.Get()))) {
    BcfgKit::Print(BcfgToken::NoOptions);
    return SHELL_NOT_FOUND;
  }
  if (Op.Type == BcfgType::Modify) {
    // The copy is made first: if it fails, the record still holds its old description for the
    // guard to free.
    CHAR16 *description = StrDuplicate(Op.Description);
    if (description == nullptr) return SHELL_OUT_OF_RESOURCES;
    FreePool(record.Get()->Description);
    record.Get()->Description = description;
  } else {
    FreePool(record.Get()->FilePath);
    // Release hands the path over to the record; without it, both the guard and path would free
    // the same block.
    record.Get()->FilePath = path.Release();
  }
  if (EFI_ERROR(WriteLoadOptionVariable(record.Get()))) {
    BcfgKit::Print(BcfgToken::CannotSet, BcfgName, name);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}
