// The package lists registered with the hosted HII database, their notifications and
// the keyboard layout in use. The HII Database and HII String protocols are thin
// wrappers around it.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "efi/protocol/hii_database.h"
#include "host/core.h"
#include "package_list.h"

namespace host::hii {

class Database {
 public:
  explicit Database(Core &core) : core_(core) {}

  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driver, EFI_HII_HANDLE *handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER *list);
  EFI_STATUS ListPackageLists(UINT8 type, const EFI_GUID *guid, UINTN *length, EFI_HII_HANDLE *handles);
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE handle, UINTN *size, EFI_HII_PACKAGE_LIST_HEADER *buffer);
  EFI_STATUS RegisterPackageNotify(UINT8 type, const EFI_GUID *guid, EFI_HII_DATABASE_NOTIFY function,
                                   EFI_HII_DATABASE_NOTIFY_TYPE notify_type, EFI_HANDLE *notify_handle);
  EFI_STATUS UnregisterPackageNotify(EFI_HANDLE notify_handle);
  EFI_STATUS FindKeyboardLayouts(UINT16 *length, EFI_GUID *guids);
  EFI_STATUS GetKeyboardLayout(const EFI_GUID *guid, UINT16 *length, EFI_HII_KEYBOARD_LAYOUT *layout);
  EFI_STATUS SetKeyboardLayout(const EFI_GUID *guid);
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE *driver);

  // The registered list behind an HII handle, or null for one the database never gave.
  PackageList *Find(EFI_HII_HANDLE handle);

  Core &core() { return core_; }

 private:
  struct Listener {
    UINT8 type;
    std::optional<EFI_GUID> guid;
    EFI_HII_DATABASE_NOTIFY function;
    EFI_HII_DATABASE_NOTIFY_TYPE notify_type;
  };

  void Notify(PackageList *list, const Package &package, EFI_HII_DATABASE_NOTIFY_TYPE type);
  std::optional<std::vector<uint8_t>> FindLayout(const EFI_GUID &guid);

  Core &core_;
  std::list<std::unique_ptr<PackageList>> lists_;  // in registration order
  std::list<std::unique_ptr<Listener>> listeners_;
  std::optional<EFI_GUID> current_layout_;
};

}  // namespace host::hii
