/*
 * Publishes the variable-lock protocol, through which callers ask for a variable to become
 * read-only. Install creates the shared Impl and registers the record inside it; a call then
 * arrives in LockVariable, which logs the request for Requests and passes it on to the runtime.
 * The destructor withdraws the protocol again.
 */
#include "host/variable_lock_service.h"

#include "efi/protocol/variable_lock.h"

namespace host {

struct LockProtocol {
  ReadOnlyVariableRequest protocol;  // first: the protocol pointer is the record's
  VariableLockService::Impl *impl;
};

struct VariableLockService::Impl {
  Core &core;
  Runtime &runtime;
  EFI_HANDLE handle = nullptr;
  LockProtocol instance{};
  std::vector<VariableLockRequest> requests;

  static EFI_STATUS EFIAPI LockVariable(const ReadOnlyVariableRequest *This, const CHAR16 *name, const EFI_GUID *guid) {
    if (This == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
    Impl &impl = *reinterpret_cast<const LockProtocol *>(This)->impl;
    // A repeated request is logged again, so the log keeps duplicates in call order.
    impl.requests.push_back({name, *guid});
    impl.runtime.MarkReadOnly(name, *guid);
    return EFI_SUCCESS;
  }
};

namespace {
const EFI_GUID kLockGuid = READ_ONLY_VARIABLE_REQUEST_GUID;
}

std::unique_ptr<VariableLockService> VariableLockService::Install(Core &core, Runtime &runtime, std::string *error) {
  auto *impl = new Impl{core, runtime, nullptr, {}, {}};
  impl->instance.protocol.LockVariable = Impl::LockVariable;
  impl->instance.impl = impl;
  // The null handle asks for a new one. The record is filled in beforehand because callers can
  // reach it from here on.
  EFI_STATUS status =
      core.BootServices()->InstallProtocolInterface(&impl->handle, &kLockGuid, EFI_NATIVE_INTERFACE, &impl->instance);
  if (EFI_ERROR(status)) {
    *error = "cannot install the variable-lock service";
    delete impl;
    return nullptr;
  }
  return std::unique_ptr<VariableLockService>(new VariableLockService(impl));
}

VariableLockService::VariableLockService(Impl *impl) : impl_(impl) {}

VariableLockService::~VariableLockService() {
  // Withdrawn before the delete, since the published interface lives inside impl_.
  impl_->core.BootServices()->UninstallProtocolInterface(impl_->handle, &kLockGuid, &impl_->instance);
  delete impl_;
}

const std::vector<VariableLockRequest> &VariableLockService::Requests() const { return impl_->requests; }

}  // namespace host
