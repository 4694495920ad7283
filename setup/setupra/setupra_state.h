// What the entry finds once and the rest of the application reads.
#pragma once
#include "efi/types.h"

// The DXE services table and the hand-off block list, NULL when the platform has none.
extern VOID *gDxeServices;
extern VOID *gHobList;

// Finds both among the configuration tables.
VOID LocatePlatformTables();
