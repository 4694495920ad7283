// Writing a variable and then locking it.
#include "base/globals.h"
#include "support/variable_lock.h"

namespace {

// Writes the variable first and then asks the platform's lock protocol to lock it. A failed write
// returns before any lock is requested.
constexpr EFI_GUID kReadOnlyVariableRequestGuid = READ_ONLY_VARIABLE_REQUEST_GUID;

}  // namespace

EFI_STATUS WriteLockedVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                               const VOID *Data) {
  if (!gRT || !gBS) return EFI_NOT_READY;
  EFI_STATUS status = gRT->SetVariable(Name, VendorGuid, Attributes, DataSize, Data);
  if (EFI_ERROR(status)) return status;
  VOID *interface = nullptr;
  // The protocol is optional: without it the variable stays written but unlocked, and that counts
  // as success.
  if (gBS->LocateProtocol(&kReadOnlyVariableRequestGuid, nullptr, &interface) != EFI_SUCCESS || !interface)
    return EFI_SUCCESS;
  auto *lock = static_cast<ReadOnlyVariableRequest *>(interface);
  return lock->LockVariable(lock, Name, VendorGuid);
}
