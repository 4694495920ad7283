// The names openinfo shows for open-protocol attributes, nine characters each.
#pragma once
#include "efi/types.h"

// "Unknown  " for 0, for combinations without a name and for anything above 48.
const CHAR16 *OpenAttributeName(UINT32 Attributes);
