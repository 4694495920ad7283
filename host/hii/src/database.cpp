/*
 * Keeps the registered package lists, tells listeners about changes to them and tracks the
 * keyboard layout in use. Callers hold opaque handles, which Find turns back into live lists; new
 * and updated data goes through ParsePackages before anything stored is touched. Adding, removing,
 * updating and exporting each run their packages through Notify, whose listeners may call back in.
 * That is why the loops around Notify look the list up again before each call. Methods that return
 * variable-sized data share one convention: a buffer that is too small yields EFI_BUFFER_TOO_SMALL
 * and the size needed.
 */
#include "database.h"

#include <algorithm>
#include <cstring>

#include "efi/protocol/device_path.h"

namespace host::hii {

namespace {

// Signalled when the keyboard layout in use changes.
constexpr EFI_GUID kSetKeyboardLayoutEventGroup =
    EFI_GUID_INIT(0x14982a4f, 0xb0ed, 0x45b8, 0xa8, 0x11, 0x5a, 0x7a, 0x9b, 0xc2, 0x32, 0xdf);

// Registration refuses a mask with bits outside this set.
constexpr EFI_HII_DATABASE_NOTIFY_TYPE kAllNotifyTypes = EFI_HII_DATABASE_NOTIFY_NEW_PACK |
                                                         EFI_HII_DATABASE_NOTIFY_REMOVE_PACK |
                                                         EFI_HII_DATABASE_NOTIFY_EXPORT_PACK |
                                                         EFI_HII_DATABASE_NOTIFY_ADD_PACK;

// The wildcard type matches a list with at least one package, so an empty list never matches. The
// GUID is dereferenced for GUID packages alone; callers may pass null for other types.
bool HasType(const std::vector<Package> &packages, UINT8 type, const EFI_GUID *guid) {
  for (const Package &package : packages) {
    if (type == EFI_HII_PACKAGE_TYPE_ALL) return true;
    if (package.type != type) continue;
    if (type != EFI_HII_PACKAGE_TYPE_GUID || *package.Guid() == *guid) return true;
  }
  return false;
}

// Whether an update's package replaces an existing one: the same type, and for GUID
// packages the same GUID.
bool Replaces(const Package &update, const Package &existing) {
  if (update.type != existing.type) return false;
  return update.type != EFI_HII_PACKAGE_TYPE_GUID || *update.Guid() == *existing.Guid();
}

}  // namespace

// Compares the handle with those of the live lists and never dereferences it, so a stale or
// foreign value simply gives null.
PackageList *Database::Find(EFI_HII_HANDLE handle) {
  for (auto &list : lists_)
    if (list->handle() == handle) return list.get();
  return nullptr;
}

// Calls the listeners whose event mask, package type and GUID all fit the package. Because the set
// is copied first, a listener unregistered by an earlier callback is still called in this round,
// and one registered meanwhile is not.
void Database::Notify(PackageList *list, const Package &package, EFI_HII_DATABASE_NOTIFY_TYPE type) {
  // Listeners may call back into the database, even unregister themselves: work on
  // copies of the listener set and of the package.
  std::vector<Listener> listeners;
  for (const auto &listener : listeners_) {
    if (!(listener->notify_type & type)) continue;
    if (listener->type != EFI_HII_PACKAGE_TYPE_ALL && listener->type != package.type) continue;
    // A listener with a GUID hears about GUID packages with that same GUID and no others.
    if (listener->guid && (package.type != EFI_HII_PACKAGE_TYPE_GUID || *listener->guid != *package.Guid())) continue;
    listeners.push_back(*listener);
  }
  if (listeners.empty()) return;
  // The package is serialised only once somebody is known to listen.
  const std::vector<uint8_t> bytes = package.Bytes();
  EFI_GUID guid{};
  if (package.Guid()) guid = *package.Guid();
  for (const Listener &listener : listeners) {
    listener.function(package.type, package.Guid() ? &guid : nullptr,
                      reinterpret_cast<const EFI_HII_PACKAGE_HEADER *>(bytes.data()), list->handle(), type);
  }
}

// Registers a parsed copy of the caller's list and announces its packages one by one. The handle
// is stored before the first announcement.
EFI_STATUS Database::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driver,
                                    EFI_HII_HANDLE *handle) {
  if (!list || !handle) return EFI_INVALID_PARAMETER;
  EFI_GUID guid;
  // Copied bytewise, as the caller's packed header need not be aligned for an EFI_GUID.
  std::memcpy(&guid, &list->PackageListGuid, sizeof guid);
  for (const auto &existing : lists_) {
    // GUID and driver together form the key: two drivers may register the same GUID, but one
    // driver may not do so twice.
    if (existing->guid == guid && existing->driver == driver) return EFI_INVALID_PARAMETER;
  }
  std::string why;
  std::optional<std::vector<Package>> packages = ParsePackages(list, &why);
  if (!packages) return EFI_INVALID_PARAMETER;

  // A driver's package list carries the driver's device path, so that the list can be
  // found from the device.
  if (driver && !HasType(*packages, EFI_HII_PACKAGE_DEVICE_PATH, nullptr)) {
    VOID *path = nullptr;
    // A driver handle without a device path is no error; the list is then registered without that
    // package.
    if (core_.BootServices()->HandleProtocol(driver, &gEfiDevicePathProtocolGuid, &path) == EFI_SUCCESS && path) {
      std::optional<Package> package = DevicePathPackage(path);
      if (package) packages->push_back(std::move(*package));
    }
  }

  auto record = std::make_unique<PackageList>();
  record->guid = guid;
  record->driver = driver;
  record->packages = std::move(*packages);
  PackageList *added = record.get();
  lists_.push_back(std::move(record));
  *handle = added->handle();
  // A listener may remove the list or change its packages, so both the lookup and the size are
  // evaluated anew on each pass.
  for (size_t i = 0; i < added->packages.size() && Find(*handle); ++i)
    Notify(added, added->packages[i], EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  return EFI_SUCCESS;
}

// Listeners are told while the list is still registered, so they can still query it by its handle.
EFI_STATUS Database::RemovePackageList(EFI_HII_HANDLE handle) {
  PackageList *list = Find(handle);
  if (!list) return EFI_NOT_FOUND;
  for (size_t i = 0; i < list->packages.size() && Find(handle) == list; ++i)
    Notify(list, list->packages[i], EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  // Matches by address without reading through list, which a listener may already have removed.
  lists_.remove_if([&](const std::unique_ptr<PackageList> &entry) { return entry.get() == list; });
  return EFI_SUCCESS;
}

// Swaps in the update's packages by kind. For example, a list with two string packages and a form
// package, updated with one string package, loses both string packages, keeps the form and gains
// the new one at the end.
EFI_STATUS Database::UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER *list) {
  if (!list) return EFI_INVALID_PARAMETER;
  PackageList *record = Find(handle);
  if (!record) return EFI_NOT_FOUND;
  std::string why;
  std::optional<std::vector<Package>> update = ParsePackages(list, &why);
  if (!update) return EFI_INVALID_PARAMETER;

  // Each package of the update replaces the existing ones of its kind.
  std::vector<Package> kept;
  std::vector<Package> removed;
  for (Package &existing : record->packages) {
    bool replaced = std::any_of(update->begin(), update->end(),
                                [&](const Package &package) { return Replaces(package, existing); });
    (replaced ? removed : kept).push_back(std::move(existing));
  }
  // The replaced packages leave the list before their removal is announced, so listeners that look
  // at it find only the kept ones. The local vector keeps the replaced ones alive for the calls.
  record->packages = std::move(kept);
  for (const Package &package : removed) {
    // A listener has removed the list, so there is nothing left to update and the call still
    // counts as a success.
    if (Find(handle) != record) return EFI_SUCCESS;
    Notify(record, package, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  }
  if (Find(handle) != record) return EFI_SUCCESS;
  // Taken after the removal callbacks, which may have changed the list, so that the additions
  // announced start at the first package appended here.
  const size_t first = record->packages.size();
  for (Package &package : *update) record->packages.push_back(std::move(package));
  for (size_t i = first; i < record->packages.size() && Find(handle) == record; ++i)
    Notify(record, record->packages[i], EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  return EFI_SUCCESS;
}

// Collects the handles of lists holding a matching package. A zero length with a null buffer is a
// valid way to ask for the size.
EFI_STATUS Database::ListPackageLists(UINT8 type, const EFI_GUID *guid, UINTN *length, EFI_HII_HANDLE *handles) {
  if (!length || (*length > 0 && !handles)) return EFI_INVALID_PARAMETER;
  // A GUID must accompany the GUID package type and no other.
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HII_HANDLE> found;
  for (const auto &list : lists_)
    if (HasType(list->packages, type, guid)) found.push_back(list->handle());
  if (found.empty()) return EFI_NOT_FOUND;
  const UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
  // With 8-byte handles, three matches need 24 bytes; a caller offering 16 gets 24 back and no
  // handles.
  if (*length < needed) {
    *length = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  *length = needed;
  std::copy(found.begin(), found.end(), handles);
  return EFI_SUCCESS;
}

// Writes one list, or with a null handle all of them back to back in registration order.
EFI_STATUS Database::ExportPackageLists(EFI_HII_HANDLE handle, UINTN *size, EFI_HII_PACKAGE_LIST_HEADER *buffer) {
  if (!size || (*size > 0 && !buffer)) return EFI_INVALID_PARAMETER;
  std::vector<PackageList *> chosen;
  if (handle) {
    PackageList *list = Find(handle);
    if (!list) return EFI_NOT_FOUND;
    chosen.push_back(list);
  } else {
    for (auto &list : lists_) chosen.push_back(list.get());
  }
  std::vector<uint8_t> bytes;
  for (PackageList *list : chosen) {
    std::vector<uint8_t> exported = list->Export();
    // An empty result is how Export reports failure, since even a list without packages has a
    // header.
    if (exported.empty()) return EFI_OUT_OF_RESOURCES;
    bytes.insert(bytes.end(), exported.begin(), exported.end());
  }
  // Returning here means that a mere size query sends no export notifications.
  if (*size < bytes.size()) {
    *size = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // The output is already complete in bytes, so what listeners change now does not reach this
  // caller.
  for (PackageList *list : chosen) {
    for (size_t i = 0; i < list->packages.size() && Find(list->handle()) == list; ++i)
      Notify(list, list->packages[i], EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  *size = bytes.size();
  return EFI_SUCCESS;
}

// The listener's own address serves as its handle, which stays valid until it is unregistered
// because the list stores pointers, not the listeners themselves.
EFI_STATUS Database::RegisterPackageNotify(UINT8 type, const EFI_GUID *guid, EFI_HII_DATABASE_NOTIFY function,
                                           EFI_HII_DATABASE_NOTIFY_TYPE notify_type, EFI_HANDLE *notify_handle) {
  if (!function || !notify_handle || notify_type == 0 || (notify_type & ~kAllNotifyTypes)) return EFI_INVALID_PARAMETER;
  if ((type == EFI_HII_PACKAGE_TYPE_GUID) != (guid != nullptr)) return EFI_INVALID_PARAMETER;
  auto listener = std::make_unique<Listener>();
  listener->type = type;
  if (guid) listener->guid = *guid;
  listener->function = function;
  listener->notify_type = notify_type;
  *notify_handle = listener.get();
  listeners_.push_back(std::move(listener));
  return EFI_SUCCESS;
}

// The handle is matched by address alone, so an unknown or already unregistered one gives
// EFI_NOT_FOUND.
EFI_STATUS Database::UnregisterPackageNotify(EFI_HANDLE notify_handle) {
  auto found = std::find_if(listeners_.begin(), listeners_.end(),
                            [&](const std::unique_ptr<Listener> &listener) { return listener.get() == notify_handle; });
  if (!notify_handle || found == listeners_.end()) return EFI_NOT_FOUND;
  listeners_.erase(found);
  return EFI_SUCCESS;
}

// Searches lists in registration order, so the earliest one wins when a layout GUID occurs twice.
std::optional<std::vector<uint8_t>> Database::FindLayout(const EFI_GUID &guid) {
  for (const auto &list : lists_)
    for (const Package &package : list->packages)
      for (std::vector<uint8_t> &layout : KeyboardLayouts(package))
        if (KeyboardLayoutGuid(layout) == guid) return std::move(layout);
  return std::nullopt;
}

EFI_STATUS Database::FindKeyboardLayouts(UINT16 *length, EFI_GUID *guids) {
  if (!length || (*length > 0 && !guids)) return EFI_INVALID_PARAMETER;
  std::vector<EFI_GUID> found;
  for (const auto &list : lists_)
    for (const Package &package : list->packages)
      for (const std::vector<uint8_t> &layout : KeyboardLayouts(package)) found.push_back(KeyboardLayoutGuid(layout));
  if (found.empty()) return EFI_NOT_FOUND;
  const size_t needed = found.size() * sizeof(EFI_GUID);
  // The length is a UINT16: 4095 GUIDs of 16 bytes take 65520 bytes and fit, while 4096 take 65536
  // and do not.
  if (needed > 0xFFFF) return EFI_OUT_OF_RESOURCES;
  if (*length < needed) {
    *length = static_cast<UINT16>(needed);
    return EFI_BUFFER_TOO_SMALL;
  }
  *length = static_cast<UINT16>(needed);
  std::copy(found.begin(), found.end(), guids);
  return EFI_SUCCESS;
}

// A null GUID asks for the layout in use. Only its GUID is remembered, so once the list that
// supplied the layout is gone, this answers EFI_NOT_FOUND unless another list has it.
EFI_STATUS Database::GetKeyboardLayout(const EFI_GUID *guid, UINT16 *length, EFI_HII_KEYBOARD_LAYOUT *layout) {
  if (!length || (*length > 0 && !layout)) return EFI_INVALID_PARAMETER;
  if (!guid && !current_layout_) return EFI_NOT_FOUND;
  std::optional<std::vector<uint8_t>> found = FindLayout(guid ? *guid : *current_layout_);
  if (!found) return EFI_NOT_FOUND;
  if (*length < found->size()) {
    *length = static_cast<UINT16>(found->size());
    return EFI_BUFFER_TOO_SMALL;
  }
  *length = static_cast<UINT16>(found->size());
  std::memcpy(layout, found->data(), found->size());
  return EFI_SUCCESS;
}

EFI_STATUS Database::SetKeyboardLayout(const EFI_GUID *guid) {
  if (!guid) return EFI_INVALID_PARAMETER;
  if (!FindLayout(*guid)) return EFI_NOT_FOUND;
  // Choosing the layout already in use succeeds without a signal.
  if (current_layout_ && *current_layout_ == *guid) return EFI_SUCCESS;
  // Stored before the signal, so that handlers asking for the current layout get the new one.
  current_layout_ = *guid;
  core_.SignalEventGroup(kSetKeyboardLayoutEventGroup);
  return EFI_SUCCESS;
}

// The driver returned is null for a list registered without one.
EFI_STATUS Database::GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE *driver) {
  if (!driver) return EFI_INVALID_PARAMETER;
  PackageList *list = Find(handle);
  if (!list) return EFI_NOT_FOUND;
  *driver = list->driver;
  return EFI_SUCCESS;
}

}  // namespace host::hii
