// Reading and writing token values by token number and by token-space GUID, the SKU, and
// sizes. Token numbers outside the database, and GUID/number pairs that name no token,
// read as 0 (or NULL) and are refused with EFI_NOT_FOUND.
#pragma once
#include "config_database.h"

namespace knobstore {

// Width (1, 2, 4 or 8) bytes of the token's value, little-endian; 0 when the token cannot
// be read or its value does not have Width bytes inside the image.
UINT64 ReadTokenValue(UINTN TokenNumber, UINTN Width);
// Where the token's value is (an HII token's refreshed default storage); NULL when it
// cannot be read. Size 0 asks for the token's current size, as pointer reads do.
VOID *GetTokenValueAddress(UINTN TokenNumber, UINTN Size);
// The datum size, or a pointer token's current size; 0 for no token.
UINTN GetTokenSize(UINTN TokenNumber);
// The same without taking the lock, for code that holds it.
UINTN TokenSize(const ImageToken &Token);

EFI_STATUS SetTokenValue(UINTN TokenNumber, VOID *Data, UINTN *Size, bool IsPointer);
EFI_STATUS SetTokenValueEx(UINTN ExTokenNumber, const EFI_GUID *Guid, VOID *Data, UINTN *Size, bool IsPointer);

// The database token number of an ex token; 0 when no image maps (Guid, number).
UINTN ExTokenToLocal(const EFI_GUID *Guid, UINTN ExTokenNumber);

VOID SetSku(UINTN SkuId);
UINTN GetSku();

}  // namespace knobstore
