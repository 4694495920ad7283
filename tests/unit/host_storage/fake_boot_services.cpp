/*
 * Puts static functions into a boot services table and records what callers do through it. The
 * table entries get no object argument, so they reach the fake through current, which the
 * constructor sets and the destructor clears; one fake is therefore live at a time. Installs and
 * signals fill maps that Find, HandleCount and SignalCount read.
 */
#include "fake_boot_services.h"

#include <cstdarg>
#include <cstdint>

namespace {
FakeBootServices *current = nullptr;
}

FakeBootServices::FakeBootServices() {
  table_.InstallMultipleProtocolInterfaces = &InstallMultiple;
  table_.UninstallMultipleProtocolInterfaces = &UninstallMultiple;
  table_.SignalEvent = &Signal;
  current = this;
}

FakeBootServices::~FakeBootServices() { current = nullptr; }

void *FakeBootServices::Find(EFI_HANDLE handle, const EFI_GUID &protocol) const {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return nullptr;
  for (const Installed &entry : found->second)
    if (entry.guid == protocol) return entry.interface;
  return nullptr;
}

int FakeBootServices::SignalCount(EFI_EVENT event) const {
  auto found = signals_.find(event);
  return found == signals_.end() ? 0 : found->second;
}

EFI_STATUS EFIAPI FakeBootServices::InstallMultiple(EFI_HANDLE *handle, ...) {
  // A null handle asks for a new one; numbering starts at 1, so a made handle is not null.
  if (*handle == nullptr) *handle = reinterpret_cast<EFI_HANDLE>(static_cast<uintptr_t>(current->next_handle_++));
  std::vector<Installed> &list = current->handles_[*handle];
  va_list args;
  va_start(args, handle);
  while (const EFI_GUID *guid = va_arg(args, const EFI_GUID *)) list.push_back({*guid, va_arg(args, void *)});
  va_end(args);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeBootServices::UninstallMultiple(EFI_HANDLE handle, ...) {
  auto found = current->handles_.find(handle);
  if (found == current->handles_.end()) return EFI_INVALID_PARAMETER;
  current->handles_.erase(found);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeBootServices::Signal(EFI_EVENT event) {
  ++current->signals_[event];
  return EFI_SUCCESS;
}
