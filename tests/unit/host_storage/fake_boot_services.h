// A stand-in for the few boot services storage calls (installing protocols, signalling
// an event), so its protocols can be tested without the core.
#pragma once

#include <map>
#include <vector>

#include "efi/system_table.h"

class FakeBootServices {
 public:
  FakeBootServices();
  ~FakeBootServices();

  EFI_BOOT_SERVICES *table() { return &table_; }
  // The interface installed on handle, or null.
  void *Find(EFI_HANDLE handle, const EFI_GUID &protocol) const;
  size_t HandleCount() const { return handles_.size(); }
  int SignalCount(EFI_EVENT event) const;

 private:
  struct Installed {
    EFI_GUID guid;
    void *interface;
  };
  static EFI_STATUS EFIAPI InstallMultiple(EFI_HANDLE *handle, ...);
  static EFI_STATUS EFIAPI UninstallMultiple(EFI_HANDLE handle, ...);
  static EFI_STATUS EFIAPI Signal(EFI_EVENT event);

  EFI_BOOT_SERVICES table_{};
  std::map<EFI_HANDLE, std::vector<Installed>> handles_;
  std::map<EFI_EVENT, int> signals_;
  int next_handle_ = 1;
};
