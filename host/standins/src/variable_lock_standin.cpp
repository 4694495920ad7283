// Stand-in for the platform's variable-lock service; see the header.
#include "host/variable_lock_standin.h"

#include <cstddef>
#include <string>

namespace host {

namespace {

// The macro is only an initializer; the protocol calls need an object whose address they can take.
constexpr EFI_GUID kReadOnlyVariableRequestGuid = READ_ONLY_VARIABLE_REQUEST_GUID;

}  // namespace

VariableLockStandin::VariableLockStandin(Core &core, Runtime &runtime)
    : core_(core), runtime_(runtime), instance_{{LockVariable}, this} {
  status_ = core_.BootServices()->InstallProtocolInterface(&handle_, &kReadOnlyVariableRequestGuid,
                                                           EFI_NATIVE_INTERFACE, &instance_.protocol);
}

VariableLockStandin::~VariableLockStandin() {
  // After a failed installation there is no interface to withdraw.
  if (status_ == EFI_SUCCESS)
    core_.BootServices()->UninstallProtocolInterface(handle_, &kReadOnlyVariableRequestGuid, &instance_.protocol);
}

// Marks the variable in the runtime, then records the request. Refused arguments leave no record,
// and locking the same variable twice gives two entries.
EFI_STATUS EFIAPI VariableLockStandin::LockVariable(const ReadOnlyVariableRequest *This, const CHAR16 *VariableName,
                                                    const EFI_GUID *VendorGuid) {
  if (!This || !VariableName || !VendorGuid || VariableName[0] == 0) return EFI_INVALID_PARAMETER;
  // Gets from the protocol field to the Instance around it. The instance is const here, but its
  // owner pointer leads to a changeable object.
  const auto *instance =
      reinterpret_cast<const Instance *>(reinterpret_cast<const char *>(This) - offsetof(Instance, protocol));
  instance->owner->runtime_.MarkReadOnly(std::u16string(VariableName), *VendorGuid);
  instance->owner->requests_.push_back({VariableName, *VendorGuid});
  return EFI_SUCCESS;
}

}  // namespace host
