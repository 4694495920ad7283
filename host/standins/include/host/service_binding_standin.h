// Stand-in: a service binding of the kind network drivers publish on a controller, for
// the code that creates and destroys protocol children. Each child gets a small test
// protocol (StandinChildProtocol) on its handle; CreateChild and DestroyChild answer as
// the service-binding protocol asks.
#pragma once

#include <list>
#include <memory>

#include "efi/protocol/service_binding.h"
#include "host/core.h"

namespace host {

inline constexpr EFI_GUID kStandinServiceBindingGuid =
    EFI_GUID_INIT(0x2cd039b7, 0x6b72, 0x484d, 0x8d, 0xe5, 0x15, 0x46, 0xe6, 0xd0, 0x24, 0xc7);
inline constexpr EFI_GUID kStandinChildProtocolGuid =
    EFI_GUID_INIT(0xf8b0a6bf, 0x94bc, 0x42b1, 0x85, 0xd9, 0xf8, 0x67, 0x24, 0x85, 0x0d, 0x13);

// The protocol each child carries: which binding made it, and its serial number.
struct StandinChildProtocol {
  EFI_SERVICE_BINDING_PROTOCOL *Binding;
  UINT32 Serial;
};

class ServiceBindingStandin {
 public:
  // Installs the service binding (kStandinServiceBindingGuid) on a new controller handle.
  explicit ServiceBindingStandin(Core &core);
  ~ServiceBindingStandin();  // destroys the children left, uninstalls the binding
  ServiceBindingStandin(const ServiceBindingStandin &) = delete;
  ServiceBindingStandin &operator=(const ServiceBindingStandin &) = delete;

  EFI_STATUS status() const { return status_; }  // of the installation
  EFI_HANDLE controller() const { return controller_; }
  EFI_SERVICE_BINDING_PROTOCOL *protocol() { return &instance_.protocol; }
  size_t child_count() const { return children_.size(); }

 private:
  struct Instance {
    EFI_SERVICE_BINDING_PROTOCOL protocol;
    ServiceBindingStandin *owner;
  };
  struct Child {
    EFI_HANDLE handle;
    StandinChildProtocol protocol;
  };

  static ServiceBindingStandin &From(EFI_SERVICE_BINDING_PROTOCOL *This);
  static EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle);
  static EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle);

  Core &core_;
  Instance instance_;
  std::list<std::unique_ptr<Child>> children_;
  UINT32 next_serial_ = 1;
  EFI_HANDLE controller_ = nullptr;
  EFI_STATUS status_;
};

}  // namespace host
