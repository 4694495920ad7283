// Reading a variable whose size is not known beforehand.
#include "base/globals.h"
#include "base/guards.h"
#include "support/variable.h"

EFI_STATUS ReadVariableToPool(const CHAR16 *Name, const EFI_GUID *VendorGuid, VOID **Buffer, UINTN *Size) {
  if (!Buffer) return EFI_INVALID_PARAMETER;
  *Buffer = nullptr;
  if (Size) *Size = 0;
  if (!gRT) return EFI_NOT_FOUND;

  UINTN size = 0;
  EFI_STATUS status = gRT->GetVariable(Name, VendorGuid, nullptr, &size, nullptr);
  // A size query that succeeds reports a variable without data, which UEFI cannot hold:
  // read it as absent rather than succeed with no buffer.
  if (status == EFI_SUCCESS) return EFI_NOT_FOUND;
  if (status != EFI_BUFFER_TOO_SMALL) return status;

  PoolPtr<VOID> data(AllocatePool(size));
  if (!data) return EFI_OUT_OF_RESOURCES;
  status = gRT->GetVariable(Name, VendorGuid, nullptr, &size, data.Get());
  if (Size) *Size = size;
  if (EFI_ERROR(status)) return status;
  *Buffer = data.Release();
  return status;
}
