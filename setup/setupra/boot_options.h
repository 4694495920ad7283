// Boot options the application makes for every bootable device, with a description
// built from the device, and removes again when the device is gone.
#pragma once
#include "efi/types.h"

// "UEFI " and the text of the first description builder that gives one, a new pool
// text; NULL when memory runs out.
CHAR16 *BuildBootDescription(EFI_HANDLE Handle);

// In place: leading spaces dropped, every run of spaces made one. Returns the length.
UINTN CollapseSpaces(CHAR16 *Text);

// Creates options for the devices found, deletes the created options of devices gone,
// and keeps every option a user made.
VOID RefreshAllBootOptions();
