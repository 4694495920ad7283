// Safe replacement of variables, and reading text variables with a terminator.
#include "protocol/variable_write.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"

// Reads and replaces UEFI variables through the runtime services, asking for the size first with
// an empty buffer. ReplaceVariable uses that probe to compare attributes, and relies on
// ReadVariableWithNul for the backup copy it needs before it deletes anything.
VOID *ReadVariableWithNul(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 *Attributes, UINTN *Size) {
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_STATUS status = gRT->GetVariable(Name, &Guid, &attributes, &size, nullptr);
  // The upper bound keeps size + 2 from wrapping to a tiny allocation. Data of 10 bytes gets a
  // zeroed buffer of 12.
  if (status != EFI_BUFFER_TOO_SMALL || size == 0 || size > MaxUint64 - 2) return nullptr;
  PoolPtr<UINT8> buffer(static_cast<UINT8 *>(AllocateZeroPool(size + 2)));
  if (!buffer) return nullptr;
  UINTN read_size = size;
  status = gRT->GetVariable(Name, &Guid, &attributes, &read_size, buffer.Get());
  if (EFI_ERROR(status) || read_size > size) return nullptr;
  if (Attributes != nullptr) *Attributes = attributes;
  if (Size != nullptr) *Size = read_size;
  return buffer.Release();
}

EFI_STATUS ReplaceVariable(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 Attributes, UINTN Size, const VOID *Data) {
  UINT32 old_attributes = 0;
  UINTN old_size = 0;
  EFI_STATUS probe = gRT->GetVariable(Name, &Guid, &old_attributes, &old_size, nullptr);
  if (probe != EFI_BUFFER_TOO_SMALL || old_attributes == Attributes)
    return gRT->SetVariable(Name, &Guid, Attributes, Size, Data);

  // The volatility changes: the firmware wants the old variable gone first.
  PoolPtr<VOID> old_data(ReadVariableWithNul(Name, Guid, &old_attributes, &old_size));
  if (!old_data) return EFI_OUT_OF_RESOURCES;
  // In UEFI a write with no attributes and no data deletes the variable.
  EFI_STATUS status = gRT->SetVariable(Name, &Guid, 0, 0, nullptr);
  if (EFI_ERROR(status)) return status;
  status = gRT->SetVariable(Name, &Guid, Attributes, Size, Data);
  // The result of writing the old value back is dropped; the caller gets the status of the new
  // write.
  if (EFI_ERROR(status)) gRT->SetVariable(Name, &Guid, old_attributes, old_size, old_data.Get());
  return status;
}
