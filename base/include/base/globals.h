// The tables an image was started with. Each image keeps its own copy.
#pragma once
#include "efi/system_table.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;
extern EFI_RUNTIME_SERVICES *gRT;

// Recomputes the header CRC of gST after a change to the table (its consoles); the field
// is left 0 when the boot service fails.
VOID UpdateSystemTableCrc();
