// Load File devices as boot paths: a network boot program read later by the boot path,
// or a disk image it hands over that becomes a RAM disk whose removable-media file is
// booted.
#pragma once
#include "efi/protocol/device_path.h"

// The full path a Load File handle gives for Path, or NULL.
EFI_DEVICE_PATH_PROTOCOL *ExpandLoadFileForm(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *Path);
