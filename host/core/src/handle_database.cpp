/*
 * Stores handles, the protocol interfaces installed on them and the records of who has opened each
 * interface, and answers searches over them. Open adds records; uninstalling, reinstalling and
 * exclusive opening read them to find the drivers that must let go, and have those disconnected.
 * Installing queues the handle on matching registrations and signals their events, with the level
 * raised to TPL_NOTIFY so that notifications up to that level wait. Disconnecting and connecting
 * run driver code, so records are looked up again afterwards.
 */
#include "handle_database.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "core_impl.h"
#include "device_path_match.h"

namespace host {
namespace {

constexpr uint32_t kByHandle = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL;
constexpr uint32_t kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;
constexpr uint32_t kTest = EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
constexpr uint32_t kByChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
constexpr uint32_t kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr uint32_t kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;

// Tests for equality, not for bits: opens in exactly these three modes claim nothing, and
// ReleaseInterface discards them.
bool Informational(uint32_t attributes) { return attributes == kByHandle || attributes == kGet || attributes == kTest; }

struct Pair {
  const EFI_GUID *guid;
  void *interface;
};

// The list must end with a null in the place of a GUID: g1, i1, g2, i2, null gives two pairs. A
// null interface is an ordinary value and does not end it.
std::vector<Pair> ReadPairs(va_list pairs) {
  std::vector<Pair> result;
  for (;;) {
    auto *guid = va_arg(pairs, const EFI_GUID *);
    if (guid == nullptr) break;
    result.push_back(Pair{guid, va_arg(pairs, void *)});
  }
  return result;
}

}  // namespace

HandleDatabase::HandleDatabase(Core::Impl &core) : core_(core) {}

HandleDatabase::~HandleDatabase() {
  for (EFI_HANDLE handle : order_) delete static_cast<HandleRecord *>(handle);
  for (HandleRecord *record : retired_) delete record;
  for (NotifyRegistration *registration : registrations_) delete registration;
}

// The value is checked against live_ before the cast, so a stale or made-up handle is turned away
// without being read.
HandleRecord *HandleDatabase::Lookup(EFI_HANDLE handle) const {
  return live_.count(handle) ? static_cast<HandleRecord *>(handle) : nullptr;
}

// The result points into the handle's own protocol list, so it should not be kept across an
// install, an uninstall or a call that runs driver code.
ProtocolRecord *HandleDatabase::Find(EFI_HANDLE handle, const EFI_GUID &protocol) const {
  HandleRecord *record = Lookup(handle);
  if (record == nullptr) return nullptr;
  for (ProtocolRecord &entry : record->protocols)
    if (*entry.guid == protocol) return &entry;
  return nullptr;
}

// Null can also mean a protocol installed with a null interface; Find tells the two cases apart.
void *HandleDatabase::Interface(EFI_HANDLE handle, const EFI_GUID &protocol) const {
  ProtocolRecord *entry = Find(handle, protocol);
  return entry ? entry->interface : nullptr;
}

// Gives one lasting address per GUID value, so records do not depend on the caller's storage. This
// relies on guids_ leaving its elements in place as it grows.
const EFI_GUID *HandleDatabase::Intern(const EFI_GUID &guid) {
  for (const EFI_GUID &known : guids_)
    if (known == guid) return &known;
  guids_.push_back(guid);
  return &guids_.back();
}

EFI_HANDLE HandleDatabase::NewHandle() {
  auto *record = new HandleRecord;
  order_.push_back(record);
  live_.insert(record);
  return record;
}

void HandleDatabase::DeleteIfEmpty(EFI_HANDLE handle) {
  HandleRecord *record = Lookup(handle);
  if (record == nullptr || !record->protocols.empty()) return;
  live_.erase(handle);
  order_.erase(std::remove(order_.begin(), order_.end(), handle), order_.end());
  // Its memory is kept, so the value is never a handle again in this core's life: a
  // stale handle stays invalid rather than naming a newer one by chance.
  retired_.push_back(record);
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID &protocol) const {
  std::vector<EFI_HANDLE> result;
  for (EFI_HANDLE handle : order_)
    if (Find(handle, protocol)) result.push_back(handle);
  return result;
}

// Returns copies from all protocols of the handle, so callers can loop over them while drivers
// open and close. An agent with several opens appears several times.
std::vector<OpenRecord> HandleDatabase::OpensOn(EFI_HANDLE handle) const {
  std::vector<OpenRecord> result;
  if (HandleRecord *record = Lookup(handle))
    for (const ProtocolRecord &entry : record->protocols) result.insert(result.end(), entry.opens.begin(), entry.opens.end());
  return result;
}

void *HandleDatabase::AllocateResult(UINTN size) { return core_.memory.Pool(size); }

// --- notifications -----------------------------------------------------------------

void HandleDatabase::NotifyInstalled(EFI_HANDLE handle, const EFI_GUID &protocol) {
  // The handle is queued before the signal, so the notification can already fetch it through the
  // registration. Reinstalling queues it again.
  for (NotifyRegistration *registration : registrations_) {
    if (*registration->guid != protocol) continue;
    registration->fresh.push_back(handle);
    core_.events.Signal(registration->event);
  }
}

// Covers installs from now on; handles that already carry the protocol are not queued. The
// returned pointer is the search key for LocateHandle and LocateProtocol, and is good until the
// event closes.
EFI_STATUS HandleDatabase::RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, void **registration) {
  if (protocol == nullptr || registration == nullptr || !core_.events.IsEvent(event)) return EFI_INVALID_PARAMETER;
  auto *created = new NotifyRegistration{Intern(*protocol), event, {}};
  registrations_.push_back(created);
  *registration = created;
  return EFI_SUCCESS;
}

// EventService::Close calls this before deleting the event, so no registration is left to signal
// it. The key then fails the membership test in the locate calls.
void HandleDatabase::ForgetEvent(EFI_EVENT event) {
  std::erase_if(registrations_, [event](NotifyRegistration *registration) {
    if (registration->event != event) return false;
    delete registration;
    return true;
  });
}

// --- install and remove --------------------------------------------------------------

EFI_STATUS HandleDatabase::Install(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                   void *interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  if (*handle != nullptr && !IsHandle(*handle)) return EFI_INVALID_PARAMETER;
  if (*handle != nullptr && Find(*handle, *protocol)) return EFI_INVALID_PARAMETER;
  // Holds back notifications up to TPL_NOTIFY until the record is in place.
  TplGuard tpl(core_.events, TPL_NOTIFY);
  if (*handle == nullptr) *handle = NewHandle();
  Lookup(*handle)->protocols.push_back(ProtocolRecord{Intern(*protocol), interface, {}});
  NotifyInstalled(*handle, *protocol);
  return EFI_SUCCESS;
}

// LocateDevicePath moves remaining past the longest match, so the whole path is present only if
// remaining stops at an end node. A null path counts as not installed.
bool HandleDatabase::DevicePathAlreadyInstalled(EFI_DEVICE_PATH_PROTOCOL *path) {
  if (path == nullptr) return false;
  EFI_DEVICE_PATH_PROTOCOL *remaining = path;
  EFI_HANDLE device = nullptr;
  return LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &device) == EFI_SUCCESS && IsEndNode(remaining);
}

EFI_STATUS HandleDatabase::InstallMultiple(EFI_HANDLE *handle, va_list args) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<Pair> pairs = ReadPairs(args);
  for (const Pair &pair : pairs)
    if (*pair.guid == gEfiDevicePathProtocolGuid &&
        DevicePathAlreadyInstalled(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(pair.interface)))
      return EFI_ALREADY_STARTED;

  // The guards inside Install find the level already raised and leave it alone, so notifications
  // up to TPL_NOTIFY wait until the whole set is in or has been taken back.
  TplGuard tpl(core_.events, TPL_NOTIFY);
  const EFI_HANDLE original = *handle;
  EFI_STATUS status = EFI_SUCCESS;
  // Counts the pairs installed. If the third of three fails, done is 2, and pairs 1 and 0 are
  // removed in that order.
  size_t done = 0;
  for (; done < pairs.size(); ++done) {
    status = Install(handle, pairs[done].guid, EFI_NATIVE_INTERFACE, pairs[done].interface);
    if (EFI_ERROR(status)) break;
  }
  if (!EFI_ERROR(status)) return EFI_SUCCESS;
  // All or nothing: take back what went in.
  EFI_HANDLE target = *handle;
  while (done-- > 0) UninstallOne(target, pairs[done].guid, pairs[done].interface, false);
  // UninstallOne was told to keep an empty handle, so one created by this call goes here; one that
  // still has other protocols stays.
  DeleteIfEmpty(target);
  *handle = original;
  return status;
}

// Asks each by-driver agent once to disconnect, then drops the informational opens. True means no
// open is left and the interface can go; false means that it is still held, or no longer there
// under the same pointer. disconnected tells the caller that at least one driver was stopped and
// needs reconnecting if the removal is given up.
bool HandleDatabase::ReleaseInterface(EFI_HANDLE handle, const EFI_GUID &protocol, void *interface,
                                      bool *disconnected) {
  *disconnected = false;
  // A driver that refuses keeps its open; without this list the loop would pick it again without
  // end.
  std::vector<EFI_HANDLE> asked;
  for (;;) {
    ProtocolRecord *entry = Find(handle, protocol);
    if (entry == nullptr || entry->interface != interface) return false;
    EFI_HANDLE driver = nullptr;
    for (const OpenRecord &open : entry->opens)
      if ((open.attributes & kByDriver) && std::find(asked.begin(), asked.end(), open.agent) == asked.end()) {
        driver = open.agent;
        break;
      }
    if (driver == nullptr) break;
    asked.push_back(driver);
    if (core_.drivers.Disconnect(handle, driver, nullptr) == EFI_SUCCESS) *disconnected = true;
  }
  ProtocolRecord *entry = Find(handle, protocol);
  // Child and exclusive opens survive this, as do those of drivers that did not let go, and they
  // block the removal.
  std::erase_if(entry->opens, [](const OpenRecord &open) { return Informational(open.attributes); });
  return entry->opens.empty();
}

// delete_empty is false when several interfaces are handled as one set: the handle must outlive
// its last interface so that a failure can put them back.
EFI_STATUS HandleDatabase::UninstallOne(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface,
                                        bool delete_empty) {
  if (!IsHandle(handle) || protocol == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolRecord *entry = Find(handle, *protocol);
  if (entry == nullptr || entry->interface != interface) return EFI_NOT_FOUND;
  bool disconnected = false;
  if (!ReleaseInterface(handle, *protocol, interface, &disconnected)) {
    // A driver may have removed the interface itself while stopping, which is reported as not
    // found rather than in use.
    if (!Find(handle, *protocol)) return EFI_NOT_FOUND;
    // Still in use: give the drivers we stopped their controller back.
    if (disconnected) core_.drivers.Connect(handle, nullptr, nullptr, true);
    return EFI_ACCESS_DENIED;
  }
  TplGuard tpl(core_.events, TPL_NOTIFY);
  HandleRecord *record = Lookup(handle);
  std::erase_if(record->protocols, [protocol](const ProtocolRecord &p) { return *p.guid == *protocol; });
  if (delete_empty) DeleteIfEmpty(handle);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface) {
  return UninstallOne(handle, protocol, interface, true);
}

EFI_STATUS HandleDatabase::UninstallMultiple(EFI_HANDLE handle, va_list args) {
  if (!IsHandle(handle)) return EFI_INVALID_PARAMETER;
  std::vector<Pair> pairs = ReadPairs(args);
  // If the third of three fails, done is 2, and pairs 1 and 0 go back in through Install, which
  // notifies registrations as for new ones. The caller gets an invalid parameter status whatever
  // UninstallOne returned.
  size_t done = 0;
  for (; done < pairs.size(); ++done)
    if (UninstallOne(handle, pairs[done].guid, pairs[done].interface, false) != EFI_SUCCESS) break;
  if (done == pairs.size()) {
    DeleteIfEmpty(handle);
    return EFI_SUCCESS;
  }
  // All or nothing: put back what came out.
  EFI_HANDLE target = handle;
  while (done-- > 0) Install(&target, pairs[done].guid, EFI_NATIVE_INTERFACE, pairs[done].interface);
  DeleteIfEmpty(handle);
  return EFI_INVALID_PARAMETER;
}

// Swaps the pointer in the existing record, so the protocol keeps its place on the handle. Passing
// the same interface twice is accepted and still notifies and reconnects.
EFI_STATUS HandleDatabase::Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *old_interface,
                                     void *new_interface) {
  if (!IsHandle(handle) || protocol == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolRecord *entry = Find(handle, *protocol);
  if (entry == nullptr || entry->interface != old_interface) return EFI_NOT_FOUND;
  bool disconnected = false;
  if (!ReleaseInterface(handle, *protocol, old_interface, &disconnected)) {
    if (!Find(handle, *protocol)) return EFI_NOT_FOUND;
    if (disconnected) core_.drivers.Connect(handle, nullptr, nullptr, true);
    return EFI_ACCESS_DENIED;
  }
  {
    // The scope ends before Connect, so that the waiting notifications run first and drivers are
    // started at the caller's own level.
    TplGuard tpl(core_.events, TPL_NOTIFY);
    Find(handle, *protocol)->interface = new_interface;
    NotifyInstalled(handle, *protocol);
  }
  // Drivers get their chance at the new interface, the ones just stopped among them.
  core_.drivers.Connect(handle, nullptr, nullptr, true);
  return EFI_SUCCESS;
}

// Removes the handle's traces as agent or controller from every interface, without calling any
// driver. Opens that others hold on its own protocols stay.
void HandleDatabase::CloseOpensOf(EFI_HANDLE agent) {
  for (EFI_HANDLE handle : order_)
    for (ProtocolRecord &entry : static_cast<HandleRecord *>(handle)->protocols)
      std::erase_if(entry.opens,
                    [agent](const OpenRecord &open) { return open.agent == agent || open.controller == agent; });
}

// Drops the protocols at once, without stopping drivers or looking at who still has them open.
void HandleDatabase::RemoveHandle(EFI_HANDLE handle) {
  HandleRecord *record = Lookup(handle);
  if (record == nullptr) return;
  record->protocols.clear();
  DeleteIfEmpty(handle);
}

// --- open and close ------------------------------------------------------------------

EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface) {
  // The call names no agent, so the open is recorded under the platform image, with no controller
  // and in a mode that claims nothing.
  return Open(handle, protocol, interface, core_.images.PlatformImage(), nullptr, kByHandle);
}

// Asks every by-driver agent except keep, once each. The outcome is judged by the records left,
// not by what Disconnect returned: true only if the interface still exists and has no by-driver
// open.
bool HandleDatabase::DisconnectOtherDrivers(EFI_HANDLE handle, const EFI_GUID &protocol, EFI_HANDLE keep) {
  std::vector<EFI_HANDLE> asked;
  for (;;) {
    ProtocolRecord *entry = Find(handle, protocol);
    if (entry == nullptr) return false;
    EFI_HANDLE driver = nullptr;
    for (const OpenRecord &open : entry->opens)
      if ((open.attributes & kByDriver) && open.agent != keep &&
          std::find(asked.begin(), asked.end(), open.agent) == asked.end()) {
        driver = open.agent;
        break;
      }
    if (driver == nullptr) break;
    asked.push_back(driver);
    core_.drivers.Disconnect(handle, driver, nullptr);
  }
  ProtocolRecord *entry = Find(handle, protocol);
  return entry != nullptr && std::none_of(entry->opens.begin(), entry->opens.end(), [](const OpenRecord &open) {
           return (open.attributes & kByDriver) != 0;
         });
}

// Checks the arguments, then conflicts with existing opens, and only then records the use. An
// interface has at most one by-driver agent, and an exclusive open turns away later by-driver and
// exclusive requests. Informational and child opens conflict with nothing.
EFI_STATUS HandleDatabase::Open(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface, EFI_HANDLE agent,
                                EFI_HANDLE controller, uint32_t attributes) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (attributes != kTest) {
    // Test mode does not write the interface, so null is allowed there. In the other modes the
    // output is nulled early, so that a later failure leaves no old pointer in it.
    if (interface == nullptr) return EFI_INVALID_PARAMETER;
    *interface = nullptr;
  }
  if (!IsHandle(handle)) return EFI_INVALID_PARAMETER;
  // Matches the whole value, so by-driver with exclusive is the one combination accepted. A child
  // open must name a controller other than the handle itself.
  switch (attributes) {
    case kByHandle:
    case kGet:
    case kTest:
      break;
    case kByChild:
      if (!IsHandle(agent) || !IsHandle(controller) || handle == controller) return EFI_INVALID_PARAMETER;
      break;
    case kByDriver:
    case kByDriver | kExclusive:
      if (!IsHandle(agent) || !IsHandle(controller)) return EFI_INVALID_PARAMETER;
      break;
    case kExclusive:
      if (!IsHandle(agent)) return EFI_INVALID_PARAMETER;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  ProtocolRecord *entry = Find(handle, *protocol);
  if (entry == nullptr) return EFI_UNSUPPORTED;

  // The conflicts an existing open raises against the requested one.
  const bool wants_driver = (attributes & kByDriver) != 0;
  const bool wants_exclusive = (attributes & kExclusive) != 0;
  bool drivers_in_the_way = false;
  // With one driver holding the interface by-driver, the same agent asking by-driver again gets
  // already started along with the interface, another agent asking by-driver is denied, and
  // another asking for exclusive use sets drivers_in_the_way.
  for (const OpenRecord &open : entry->opens) {
    const bool same_agent = open.agent == agent;
    if (wants_driver && (open.attributes & kByDriver) && same_agent) {
      if (attributes != kTest) *interface = entry->interface;
      return EFI_ALREADY_STARTED;
    }
    if ((wants_driver || wants_exclusive) && (open.attributes & kExclusive)) return EFI_ACCESS_DENIED;
    if (open.attributes & kByDriver) {
      if (!wants_exclusive) {
        if (wants_driver) return EFI_ACCESS_DENIED;
      } else if (!same_agent) {
        drivers_in_the_way = true;
      }
    }
  }
  // An exclusive open takes the interface from the drivers that hold it, if they let go.
  if (drivers_in_the_way) {
    if (!DisconnectOtherDrivers(handle, *protocol, agent)) return EFI_ACCESS_DENIED;
    entry = Find(handle, *protocol);
  }

  TplGuard tpl(core_.events, TPL_NOTIFY);
  // Opens with the same agent, controller and attributes share a record: three of them leave one
  // record with count 3.
  auto same = std::find_if(entry->opens.begin(), entry->opens.end(), [&](const OpenRecord &open) {
    return open.agent == agent && open.controller == controller && open.attributes == attributes;
  });
  if (same != entry->opens.end())
    ++same->count;
  else
    entry->opens.push_back(OpenRecord{agent, controller, attributes, 1});
  if (attributes != kTest) *interface = entry->interface;
  return EFI_SUCCESS;
}

// One call removes every record of this agent and controller, whatever the attributes and counts.
// A null controller matches only opens made without one, such as those of HandleProtocol.
EFI_STATUS HandleDatabase::Close(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent,
                                 EFI_HANDLE controller) {
  if (!IsHandle(handle) || protocol == nullptr || !IsHandle(agent)) return EFI_INVALID_PARAMETER;
  if (controller != nullptr && !IsHandle(controller)) return EFI_INVALID_PARAMETER;
  ProtocolRecord *entry = Find(handle, *protocol);
  if (entry == nullptr) return EFI_NOT_FOUND;
  TplGuard tpl(core_.events, TPL_NOTIFY);
  size_t removed = std::erase_if(entry->opens, [&](const OpenRecord &open) {
    return open.agent == agent && open.controller == controller;
  });
  return removed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS HandleDatabase::OpenInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                           EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  if (protocol == nullptr || entries == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolRecord *entry = Find(handle, *protocol);
  if (entry == nullptr) return EFI_NOT_FOUND;
  // Never a zero-sized buffer: callers free what they get.
  const size_t n = entry->opens.size();
  auto *buffer = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(
      AllocateResult(std::max<size_t>(n, 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY)));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  for (size_t i = 0; i < n; ++i) {
    const OpenRecord &open = entry->opens[i];
    buffer[i] = EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{open.agent, open.controller, open.attributes, open.count};
  }
  *entries = buffer;
  *count = n;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count) {
  HandleRecord *record = Lookup(handle);
  if (record == nullptr || protocols == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  const size_t n = record->protocols.size();
  auto *buffer = static_cast<EFI_GUID **>(AllocateResult(std::max<size_t>(n, 1) * sizeof(EFI_GUID *)));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  // The entries point at the interned GUIDs, so a caller frees the array but not what it points
  // to.
  for (size_t i = 0; i < n; ++i) buffer[i] = const_cast<EFI_GUID *>(record->protocols[i].guid);
  *protocols = buffer;
  *count = n;
  return EFI_SUCCESS;
}

// --- locate --------------------------------------------------------------------------

EFI_STATUS HandleDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *search_key,
                                        UINTN *buffer_size, EFI_HANDLE *buffer) {
  if (buffer_size == nullptr) return EFI_INVALID_PARAMETER;
  std::vector<EFI_HANDLE> found;
  NotifyRegistration *registration = nullptr;
  switch (type) {
    case AllHandles:
      found = order_;
      break;
    case ByProtocol:
      if (protocol == nullptr) return EFI_INVALID_PARAMETER;
      found = HandlesWith(*protocol);
      break;
    case ByRegisterNotify: {
      // The key is compared with the known registrations before it is read, so one whose event has
      // closed is refused.
      registration = static_cast<NotifyRegistration *>(search_key);
      if (std::find(registrations_.begin(), registrations_.end(), registration) == registrations_.end())
        return EFI_INVALID_PARAMETER;
      // One new handle a call; handles that lost the protocol meanwhile are dropped.
      auto &fresh = registration->fresh;
      while (!fresh.empty() && !Find(fresh.front(), *registration->guid)) fresh.pop_front();
      if (!fresh.empty()) found.push_back(fresh.front());
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (found.empty()) {
    *buffer_size = 0;
    return EFI_NOT_FOUND;
  }
  // With 8-byte handles and three matches, 24 bytes are needed; a buffer_size of 16 comes back as
  // 24 and nothing is copied.
  const UINTN needed = found.size() * sizeof(EFI_HANDLE);
  if (*buffer_size < needed) {
    *buffer_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(buffer, found.data(), needed);
  *buffer_size = needed;
  // Taken off only after the copy, so a call that just asks for the size does not use up the
  // handle.
  if (registration != nullptr) registration->fresh.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol,
                                              void *search_key, UINTN *count, EFI_HANDLE **buffer) {
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  *count = 0;
  *buffer = nullptr;
  // A size of 0 makes the first call report the bytes needed without touching the null buffer; the
  // second call fills the allocation.
  UINTN size = 0;
  EFI_STATUS status = LocateHandle(type, protocol, search_key, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status == EFI_SUCCESS ? EFI_NOT_FOUND : status;
  auto *handles = static_cast<EFI_HANDLE *>(AllocateResult(size));
  if (handles == nullptr) return EFI_OUT_OF_RESOURCES;
  status = LocateHandle(type, protocol, search_key, &size, handles);
  if (EFI_ERROR(status)) {
    core_.memory.FreePool(handles);
    return status;
  }
  *count = size / sizeof(EFI_HANDLE);
  *buffer = handles;
  return EFI_SUCCESS;
}

// With a registration, its own GUID is searched for instead of protocol, and each success uses up
// a queued handle. Without one, the first handle in order_ that carries the protocol wins.
EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID *protocol, void *registration, void **interface) {
  if (protocol == nullptr || interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  if (registration != nullptr) {
    auto *reg = static_cast<NotifyRegistration *>(registration);
    if (std::find(registrations_.begin(), registrations_.end(), reg) == registrations_.end())
      return EFI_NOT_FOUND;
    while (!reg->fresh.empty()) {
      EFI_HANDLE handle = reg->fresh.front();
      reg->fresh.pop_front();
      if (ProtocolRecord *entry = Find(handle, *reg->guid)) {
        *interface = entry->interface;
        return EFI_SUCCESS;
      }
    }
    return EFI_NOT_FOUND;
  }
  for (EFI_HANDLE handle : order_)
    if (ProtocolRecord *entry = Find(handle, *protocol)) {
      *interface = entry->interface;
      return EFI_SUCCESS;
    }
  return EFI_NOT_FOUND;
}

// Finds the handle carrying protocol whose device path is the longest prefix of the one given. For
// a path of 30 bytes and candidates of 12, 18 and 40, the last is too long and 18 wins if its
// bytes match; path then moves 18 bytes on, to the first node not covered.
EFI_STATUS HandleDatabase::LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path,
                                            EFI_HANDLE *device) {
  if (protocol == nullptr || path == nullptr || *path == nullptr || device == nullptr) return EFI_INVALID_PARAMETER;
  // Covers the first instance without its end node, so that a shorter path can match the front of
  // a longer one.
  const UINTN wanted = InstanceSize(*path);
  if (wanted == SIZE_MAX) return EFI_INVALID_PARAMETER;
  EFI_HANDLE best = nullptr;
  UINTN best_size = 0;
  for (EFI_HANDLE handle : order_) {
    if (!Find(handle, *protocol)) continue;
    auto *own = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Interface(handle, gEfiDevicePathProtocolGuid));
    if (own == nullptr) continue;
    const UINTN size = InstanceSize(own);
    // The limit against wanted also keeps memcmp inside the caller's path. A match of equal size
    // does not replace the first one found.
    if (size == SIZE_MAX || size > wanted || (best != nullptr && size <= best_size)) continue;
    // Whole nodes compare equal byte for byte, so a match ends on a node boundary.
    if (std::memcmp(own, *path, size) != 0) continue;
    best = handle;
    best_size = size;
  }
  if (best == nullptr) return EFI_NOT_FOUND;
  *device = best;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<UINT8 *>(*path) + best_size);
  return EFI_SUCCESS;
}

}  // namespace host
