// The platform's variable-lock service: asks that a variable become read-only for the
// rest of the boot. Callers find it by GUID; nobody requires it to be there.
#pragma once
#include "efi/system_table.h"

#define READ_ONLY_VARIABLE_REQUEST_GUID \
  EFI_GUID_INIT(0xcd3d0a05, 0x9e24, 0x437c, 0xa8, 0x91, 0x1e, 0xe0, 0x53, 0xdb, 0x76, 0x38)

struct ReadOnlyVariableRequest;

typedef EFI_STATUS(EFIAPI *READ_ONLY_VARIABLE_LOCK)(const ReadOnlyVariableRequest *This, const CHAR16 *VariableName,
                                                    const EFI_GUID *VendorGuid);

struct ReadOnlyVariableRequest {
  READ_ONLY_VARIABLE_LOCK LockVariable;
};
static_assert(sizeof(ReadOnlyVariableRequest) == 8 && offsetof(ReadOnlyVariableRequest, LockVariable) == 0);
