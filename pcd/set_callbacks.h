// Callbacks that run before a token is set.
#pragma once
#include "config_database.h"

namespace knobstore {

EFI_STATUS CallbackOnSet(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
EFI_STATUS CancelCallback(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);

// Calls the callbacks of token TokenNumber in registration order, with (Guid, ex number)
// when Guid is given, else (NULL, TokenNumber). A callback may cancel itself or any
// other: cancelled entries are skipped and freed when the outermost run ends.
VOID RunSetCallbacks(UINTN ExTokenNumber, const EFI_GUID *Guid, UINTN TokenNumber, VOID *Data, UINTN Size);

}  // namespace knobstore
