// setvar's data items: the text after "=" turned into the bytes it stands for.
#pragma once
#include "efi/types.h"

// With Buffer null or *Size too small: EFI_BUFFER_TOO_SMALL and *Size the bytes needed;
// else writes them and sets *Size. EFI_INVALID_PARAMETER for a null Text or Size and for
// an invalid item; a device-path item that does not convert has printed its own message.
EFI_STATUS ConvertSetvarData(const CHAR16 *Text, VOID *Buffer, UINTN *Size);
// TRUE when every character is a hexadecimal digit (also for the empty text).
BOOLEAN IsHexText(const CHAR16 *Text);
