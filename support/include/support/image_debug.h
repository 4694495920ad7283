// The debug file name a PE/COFF or TE image records in its CodeView debug entry.
#pragma once
#include "efi/types.h"

// The 8-bit name inside the loaded image at ImageBase (ImageSize bytes, as its Loaded
// Image protocol reports), or NULL when it has none. Every offset the image holds is
// checked against ImageSize, so a damaged image gives NULL rather than a wild read.
const CHAR8 *LocateDebugFileName(const VOID *ImageBase, UINT64 ImageSize);
