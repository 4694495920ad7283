// The walk over the images of a PCI option ROM file that loads and starts its UEFI drivers.
#pragma once
#include "efi/types.h"

// Loads and starts every UEFI boot-service or runtime driver image in Rom (Size bytes),
// expanding compressed ones through the Decompress protocol; each gets the file path
// "FileName[index]". EFI_NOT_FOUND when none was started, else the last successful
// StartImage's status. Every field is checked against Size before it is read.
EFI_STATUS LoadPciRomImages(const UINT8 *Rom, UINTN Size, const CHAR16 *FileName);
