// Stand-in for a network driver's service binding; see the header.
#include "host/service_binding_standin.h"

#include <cstddef>

namespace host {

// The instance keeps a back pointer to this object beside the protocol, which is how the static
// members find their way back from a bare protocol pointer.
ServiceBindingStandin::ServiceBindingStandin(Core &core) : core_(core), instance_{{CreateChild, DestroyChild}, this} {
  status_ = core_.BootServices()->InstallProtocolInterface(&controller_, &kStandinServiceBindingGuid,
                                                           EFI_NATIVE_INTERFACE, &instance_.protocol);
}

// Children are taken down before the binding's own interface, through the same DestroyChild that
// callers use.
ServiceBindingStandin::~ServiceBindingStandin() {
  while (!children_.empty()) DestroyChild(&instance_.protocol, children_.front()->handle);
  if (status_ == EFI_SUCCESS)
    core_.BootServices()->UninstallProtocolInterface(controller_, &kStandinServiceBindingGuid, &instance_.protocol);
}

// Steps back from the protocol field to the Instance around it, so This has to be the table that
// the constructor installed, not a copy of it.
ServiceBindingStandin &ServiceBindingStandin::From(EFI_SERVICE_BINDING_PROTOCOL *This) {
  return *reinterpret_cast<Instance *>(reinterpret_cast<char *>(This) - offsetof(Instance, protocol))->owner;
}

EFI_STATUS EFIAPI ServiceBindingStandin::CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  ServiceBindingStandin &self = From(This);
  auto child = std::make_unique<Child>();
  child->protocol = {This, self.next_serial_};
  // The caller's handle value goes in unchanged: a null handle asks the boot services for a new
  // one, any other gets the child protocol added to it.
  child->handle = *ChildHandle;
  EFI_STATUS status = self.core_.BootServices()->InstallProtocolInterface(
      &child->handle, &kStandinChildProtocolGuid, EFI_NATIVE_INTERFACE, &child->protocol);
  if (status != EFI_SUCCESS) return status;
  // The serial advances only after a successful installation, so a failed attempt uses up no
  // number and leaves *ChildHandle as it was.
  ++self.next_serial_;
  *ChildHandle = child->handle;
  // Moving the pointer leaves the Child at its address, which matters because the installed
  // interface points into it.
  self.children_.push_back(std::move(child));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ServiceBindingStandin::DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  ServiceBindingStandin &self = From(This);
  for (auto child = self.children_.begin(); child != self.children_.end(); ++child) {
    if ((*child)->handle != ChildHandle) continue;
    EFI_STATUS status = self.core_.BootServices()->UninstallProtocolInterface(
        ChildHandle, &kStandinChildProtocolGuid, &(*child)->protocol);
    // A child whose protocol could not be uninstalled stays in the list, since its interface is
    // still in use.
    if (status != EFI_SUCCESS) return status;
    self.children_.erase(child);
    return EFI_SUCCESS;
  }
  // Not a child of this binding.
  return EFI_UNSUPPORTED;
}

}  // namespace host
