// GUID texts typed by users: five groups of 8, 4, 4, 4 and 12 hexadecimal digits joined
// by '-', either case.
#pragma once
#include "efi/types.h"

BOOLEAN IsGuidText(const CHAR16 *Text);
// Fills Guid from a text that IsGuidText accepts; FALSE otherwise.
BOOLEAN GuidFromText(const CHAR16 *Text, EFI_GUID *Guid);
