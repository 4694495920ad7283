// Reading a UEFI variable into a new pool buffer.
#pragma once
#include "efi/status.h"

// On success *Buffer holds the variable's data (caller frees) and *Size, when given, its
// size. On failure *Buffer is NULL: EFI_NOT_FOUND for an absent variable,
// EFI_OUT_OF_RESOURCES, or the status GetVariable gave; *Size is then 0, or the size the
// read itself reported when it failed. Success always comes with a buffer: a variable
// that reports no data reads as absent.
EFI_STATUS ReadVariableToPool(const CHAR16 *Name, const EFI_GUID *VendorGuid, VOID **Buffer, UINTN *Size);
