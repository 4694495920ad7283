// Mapping-name tests of the map command.
#pragma once
#include "efi/types.h"

// TRUE when a name of List (';'-separated, as GetMapFromDevicePath gives them) matches
// Pattern. With Strip, the trailing digits and colons of each name go first (FS0: is
// FS, HD0a65535a1: is HD0a65535a). Caseless: the collation's caseless wildcard match;
// otherwise an exact comparison. *Matched (optional) receives a pool copy of the matching
// name as it stands in the list.
BOOLEAN MatchNameInList(const CHAR16 *List, const CHAR16 *Pattern, BOOLEAN Caseless, BOOLEAN Strip,
                        CHAR16 **Matched);

// TRUE when each of the first Length characters is a letter A-Z, a-z or a digit.
BOOLEAN IsMapNameText(const CHAR16 *Text, UINTN Length);
