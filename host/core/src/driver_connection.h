// ConnectController and DisconnectController: driving Driver Binding instances against a
// controller in the order the platform prefers, and tearing them down children first.
#pragma once

#include <vector>

#include "efi/protocol/driver_binding.h"
#include "host/core.h"

namespace host {

// Holds no state besides the core reference; what is connected to what is read from the handle
// database on each call.
class DriverConnection {
 public:
  explicit DriverConnection(Core::Impl &core) : core_(core) {}

  // driver_handles may be null; otherwise it must end with a null handle.
  EFI_STATUS Connect(EFI_HANDLE controller, EFI_HANDLE *driver_handles, EFI_DEVICE_PATH_PROTOCOL *remaining,
                     bool recursive);
  // A null driver means every driver managing the controller; a null child means all of a driver's
  // children and then the controller.
  EFI_STATUS Disconnect(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);

 private:
  struct Binding {
    // Kept beside the interface so that StillBound can tell whether the two still belong together.
    EFI_HANDLE handle;
    EFI_DRIVER_BINDING_PROTOCOL *protocol;
  };
  EFI_STATUS ConnectOne(EFI_HANDLE controller, EFI_HANDLE *driver_handles, EFI_DEVICE_PATH_PROTOCOL *remaining);
  EFI_STATUS ConnectTree(EFI_HANDLE controller, EFI_HANDLE *driver_handles, EFI_DEVICE_PATH_PROTOCOL *remaining,
                         bool recursive, unsigned depth);
  std::vector<Binding> DriverOrder(EFI_HANDLE controller, EFI_HANDLE *driver_handles);
  EFI_STATUS DisconnectDriver(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child);
  std::vector<EFI_HANDLE> ChildrenOf(EFI_HANDLE controller, EFI_HANDLE driver) const;
  bool StillBound(const Binding &binding) const;

  Core::Impl &core_;
};

}  // namespace host
