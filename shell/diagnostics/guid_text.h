// A vendor GUID typed as "-guid": five groups of 8, 4, 4, 4 and 12 hexadecimal digits
// joined by '-', either case.
#pragma once
#include "efi/types.h"

// FALSE (Guid untouched) for any other text.
BOOLEAN ReadGuidText(const CHAR16 *Text, EFI_GUID *Guid);
