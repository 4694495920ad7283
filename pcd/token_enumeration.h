// Walking the tokens without a GUID (the database's own numbers), the ex tokens of one
// token space, and the token spaces.
#pragma once
#include "efi/status.h"

namespace knobstore {

EFI_STATUS GetNextToken(const EFI_GUID *Guid, UINTN *TokenNumber);
EFI_STATUS GetNextTokenSpace(const EFI_GUID **Guid);

}  // namespace knobstore
