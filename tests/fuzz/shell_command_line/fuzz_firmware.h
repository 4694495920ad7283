// The firmware the command-line processor's expansion reaches, for a fuzzer: the shared
// fake boot services (untracked), no protocols, and UEFI variables kept in a map.
#pragma once
#include <string>

#include "efi/types.h"

// Installs the tables once (gST, gBS, gRT) and empties the variables.
void ResetFuzzFirmware();
// Writes a variable as the firmware would take it.
void PutFuzzVariable(const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes, const void *Data,
                     UINTN Size);
