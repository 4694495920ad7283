// Writing a variable that is to stay read-only for the rest of the boot, through the
// platform's variable-lock service.
#pragma once
#include "efi/protocol/variable_lock.h"

// Writes the variable, then asks the lock service to lock it. The write comes first so
// that a lock which takes effect at once cannot refuse it. Returns the write's error,
// else the lock's: a refused lock is reported to the caller (the variable is written
// but not locked). No lock service on the platform is no error: EFI_SUCCESS.
EFI_STATUS WriteLockedVariable(const CHAR16 *Name, const EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize,
                               const VOID *Data);
