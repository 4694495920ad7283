// The memory-type information for the next boot: pages per memory type grown (or, in
// the default-settings boot mode, shrunk) from what this boot used.
#pragma once
#include "efi/types.h"

VOID UpdateMemoryTypeInformation();
