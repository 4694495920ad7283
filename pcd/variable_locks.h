// Locking the variables behind HII tokens marked read-only, through the platform's
// variable-lock service, whenever that service appears.
#pragma once
#include "efi/protocol/variable_lock.h"
#include "database_image.h"

namespace knobstore {

VOID EFIAPI OnVariableLockProtocol(EFI_EVENT Event, VOID *Context);
VOID LockReadOnlyVariables(const DatabaseImage &Image, const ReadOnlyVariableRequest *Lock);

}  // namespace knobstore
