// Stand-in: the platform's variable-lock service (ReadOnlyVariableRequest). A real
// platform provides it with its variable driver; here it marks the variable read-only in
// host/runtime, so every later SetVariable of it answers EFI_WRITE_PROTECTED. A lock
// takes effect at once and lasts as long as the runtime.
#pragma once

#include <string>
#include <vector>

#include "efi/protocol/variable_lock.h"
#include "host/core.h"
#include "host/runtime.h"

namespace host {

struct VariableLockRequest {
  std::u16string name;
  EFI_GUID guid;
};

class VariableLockStandin {
 public:
  // Installs the protocol on a new handle through the core's boot services.
  VariableLockStandin(Core &core, Runtime &runtime);
  ~VariableLockStandin();  // uninstalls it
  VariableLockStandin(const VariableLockStandin &) = delete;
  VariableLockStandin &operator=(const VariableLockStandin &) = delete;

  EFI_STATUS status() const { return status_; }  // of the installation
  EFI_HANDLE handle() const { return handle_; }
  // Every granted request, in order, for tests that check who locked what.
  const std::vector<VariableLockRequest> &Requests() const { return requests_; }

 private:
  struct Instance {
    ReadOnlyVariableRequest protocol;
    VariableLockStandin *owner;
  };
  static EFI_STATUS EFIAPI LockVariable(const ReadOnlyVariableRequest *This, const CHAR16 *VariableName,
                                        const EFI_GUID *VendorGuid);

  Core &core_;
  Runtime &runtime_;
  Instance instance_;
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS status_;
  std::vector<VariableLockRequest> requests_;
};

}  // namespace host
