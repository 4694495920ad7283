// The platform's variable-lock service (ReadOnlyVariableRequest), over the hosted
// runtime: a locked variable can no longer be written for the rest of the run.
//
// Stand-in: every request is granted at once and recorded, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "efi/system_table.h"
#include "host/core.h"
#include "host/runtime.h"

namespace host {

struct VariableLockRequest {
  std::u16string name;
  EFI_GUID guid;
};

class VariableLockService {
 public:
  // Installs the protocol on a new handle.
  static std::unique_ptr<VariableLockService> Install(Core &core, Runtime &runtime, std::string *error);
  ~VariableLockService();  // uninstalls it
  VariableLockService(const VariableLockService &) = delete;
  VariableLockService &operator=(const VariableLockService &) = delete;

  const std::vector<VariableLockRequest> &Requests() const;

  struct Impl;

 private:
  explicit VariableLockService(Impl *impl);
  Impl *impl_;
};

}  // namespace host
