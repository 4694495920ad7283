// A driver that does nothing: the shell must not start it as a command.
#include "efi/system_table.h"

extern "C" EFI_STATUS EFIAPI ShellChildDriverMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return EFI_SUCCESS; }
