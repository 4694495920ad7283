// The language "PlatformLang" names, for the HII helpers.
#pragma once
#include "efi/types.h"

// A new NUL-terminated pool copy of the variable's value, or NULL when it is absent.
CHAR8 *ReadPlatformLanguage();
