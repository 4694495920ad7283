// Authenticated variable writes: the checks of the authentication descriptor that come
// before any key is consulted. This store enrols no keys and verifies no signatures, so
// a write whose descriptor is sound is answered EFI_UNSUPPORTED (time-based and
// enhanced writes alike, and the deprecated count-based attribute always); a descriptor
// that is malformed, or stamped with a time whose unused fields are not zero, is answered
// EFI_SECURITY_VIOLATION, as firmware that checks it answers.
#pragma once

#include "efi/system_table.h"

namespace host::runtime {

// EFI_SUCCESS when the attributes ask for no authentication; otherwise the write's answer.
EFI_STATUS CheckAuthenticatedWrite(UINT32 attributes, UINTN data_size, const VOID *data);

}  // namespace host::runtime
