// The console's setup mode (800 x 600 pixels, 80 x 25 characters) and the boot mode it
// had when the application started.
#pragma once
#include "efi/types.h"

// Notes the current graphics resolution and text mode as the boot mode, the first time.
VOID SaveBootConsoleMode();
// The text columns and rows of the setup mode (the boot maintenance pages may change them).
VOID SetSetupTextMode(UINT32 Columns, UINT32 Rows);
// Switches to the setup mode (TRUE) or back to the boot mode (FALSE). EFI_UNSUPPORTED
// without Graphics Output and Simple Text Output on the console, or without a mode of
// the wanted size.
EFI_STATUS SetConsoleMode(BOOLEAN IsSetup);
