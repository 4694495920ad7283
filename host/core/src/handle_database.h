// The handle database: handles, their protocol interfaces, who has each interface open
// and how, and the protocol notifications.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "efi/protocol/device_path.h"
#include "efi/system_table.h"
#include "host/core.h"

namespace host {

struct OpenRecord {
  EFI_HANDLE agent;
  EFI_HANDLE controller;
  uint32_t attributes;
  uint32_t count;
};

struct ProtocolRecord {
  const EFI_GUID *guid;  // interned: ProtocolsPerHandle hands these pointers out
  void *interface;
  std::vector<OpenRecord> opens;
};

struct HandleRecord {
  std::vector<ProtocolRecord> protocols;  // installation order
};

struct NotifyRegistration {
  const EFI_GUID *guid;
  EFI_EVENT event;
  std::deque<EFI_HANDLE> fresh;  // handles that gained the protocol since the last look
};

class HandleDatabase {
 public:
  explicit HandleDatabase(Core::Impl &core);
  ~HandleDatabase();

  EFI_STATUS Install(EFI_HANDLE *handle, const EFI_GUID *protocol, EFI_INTERFACE_TYPE type, void *interface);
  EFI_STATUS InstallMultiple(EFI_HANDLE *handle, va_list pairs);
  EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *old_interface, void *new_interface);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface);
  EFI_STATUS UninstallMultiple(EFI_HANDLE handle, va_list pairs);
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface);
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface, EFI_HANDLE agent,
                  EFI_HANDLE controller, uint32_t attributes);
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent, EFI_HANDLE controller);
  EFI_STATUS OpenInformation(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries,
                             UINTN *count);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocols, UINTN *count);
  EFI_STATUS RegisterNotify(const EFI_GUID *protocol, EFI_EVENT event, void **registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *search_key,
                          UINTN *buffer_size, EFI_HANDLE *buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *protocol, void *search_key,
                                UINTN *count, EFI_HANDLE **buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID *protocol, void *registration, void **interface);
  EFI_STATUS LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device);

  // For the rest of the core.
  bool IsHandle(EFI_HANDLE handle) const { return live_.count(handle) != 0; }
  void *Interface(EFI_HANDLE handle, const EFI_GUID &protocol) const;
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &protocol) const;
  // Every open on any protocol of handle.
  std::vector<OpenRecord> OpensOn(EFI_HANDLE handle) const;
  // Unload: close every open by agent (or naming it as controller) anywhere, then drop
  // every interface on the handle without asking drivers.
  void CloseOpensOf(EFI_HANDLE agent);
  void RemoveHandle(EFI_HANDLE handle);
  void ForgetEvent(EFI_EVENT event);

 private:
  HandleRecord *Lookup(EFI_HANDLE handle) const;
  ProtocolRecord *Find(EFI_HANDLE handle, const EFI_GUID &protocol) const;
  const EFI_GUID *Intern(const EFI_GUID &guid);
  EFI_HANDLE NewHandle();
  void DeleteIfEmpty(EFI_HANDLE handle);
  void NotifyInstalled(EFI_HANDLE handle, const EFI_GUID &protocol);
  // Asks every driver holding the interface BY_DRIVER to let go and drops the
  // informational opens; true when the interface is then free. *disconnected tells
  // whether any driver was stopped.
  bool ReleaseInterface(EFI_HANDLE handle, const EFI_GUID &protocol, void *interface, bool *disconnected);
  EFI_STATUS UninstallOne(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface, bool delete_empty);
  bool DisconnectOtherDrivers(EFI_HANDLE handle, const EFI_GUID &protocol, EFI_HANDLE keep);
  bool DevicePathAlreadyInstalled(EFI_DEVICE_PATH_PROTOCOL *path);
  void *AllocateResult(UINTN size);

  Core::Impl &core_;
  std::vector<EFI_HANDLE> order_;  // creation order
  std::unordered_set<EFI_HANDLE> live_;
  std::vector<HandleRecord *> retired_;  // emptied handles, kept until the core ends
  std::deque<EFI_GUID> guids_;
  std::vector<NotifyRegistration *> registrations_;
};

}  // namespace host
