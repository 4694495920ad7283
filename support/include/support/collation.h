// Case-insensitive comparison of UCS-2 texts through the platform's Unicode Collation.
#pragma once
#include "efi/types.h"

// First and Second each point to a string pointer (the comparator form of
// SortByPartition). Negative, zero or positive as StriColl of the platform's Unicode
// Collation 2 protocol, which is found on first use and kept. Until it can be found the
// texts compare as StriCmp compares them (a-z folded to A-Z).
INTN EFIAPI CompareTextCaseless(const VOID *First, const VOID *Second);
