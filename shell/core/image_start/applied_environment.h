// The shell's environment replaced for the length of one call, and put back after it.
#pragma once
#include "base/list.h"
#include "shell/environment_store.h"

class AppliedEnvironment {
 public:
  AppliedEnvironment() { InitializeListHead(&saved_); }
  AppliedEnvironment(const AppliedEnvironment &) = delete;
  AppliedEnvironment &operator=(const AppliedEnvironment &) = delete;
  ~AppliedEnvironment() {
    if (taken_) RestoreEnvironment(&saved_);
  }

  // Keeps a snapshot of every shell variable, then makes the variables exactly those of
  // Environment (null-terminated "name=value" strings). A snapshot that cannot be taken
  // is returned and nothing is applied.
  EFI_STATUS Apply(CHAR16 **Environment) {
    EFI_STATUS status = SnapshotEnvironment(&saved_);
    if (EFI_ERROR(status)) {
      FreeEnvList(&saved_);
      return status;
    }
    taken_ = true;
    ApplyEnvironment(Environment);
    return EFI_SUCCESS;
  }

 private:
  LIST_ENTRY saved_;
  bool taken_ = false;
};
