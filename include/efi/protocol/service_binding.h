// The generic Service Binding record: every network and hash service binding has this table.
#pragma once
#include "efi/system_table.h"

struct EFI_SERVICE_BINDING_PROTOCOL {
  // *ChildHandle NULL asks for a new handle; otherwise the protocol is added to that handle.
  EFI_STATUS(EFIAPI *CreateChild)(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle);
  EFI_STATUS(EFIAPI *DestroyChild)(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle);
};
static_assert(sizeof(EFI_SERVICE_BINDING_PROTOCOL) == 16 && offsetof(EFI_SERVICE_BINDING_PROTOCOL, DestroyChild) == 8);
