// HII-backed tokens: values kept in UEFI variables, with defaults in the image.
#pragma once
#include "config_database.h"

namespace knobstore {

// Copies the variable's bytes for the token over its default storage when the variable
// holds Size bytes at the token's offset (Size 0: the token's current size, cut to what
// the variable holds). Never copies more than the storage has room for.
VOID RefreshHiiDefault(const ImageToken &Token, const ResolvedToken &Resolved, const TokenStorage &Storage,
                       UINTN Size);

// Writes Size bytes of Data into the token's variable: read, patched and written back
// with its own attributes (or the entry's), or created from the defaults of every token
// it backs. The default storage is not changed.
EFI_STATUS WriteHiiToken(const ImageToken &Token, const ResolvedToken &Resolved, const VOID *Data, UINTN Size);

// The size of the default image of variable (Guid, Name): the furthest end of every HII
// token it backs. With a Buffer (BufferSize bytes, zeroed by the caller), each token's
// default is copied to its offset.
UINTN BuildDefaultVariableImage(const EFI_GUID *Guid, const CHAR16 *Name, UINT8 *Buffer, UINTN BufferSize);

}  // namespace knobstore
