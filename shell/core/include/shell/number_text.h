// Number texts typed by users: decimal, or hexadecimal with "0x" (or when the caller
// forces it). Leading blanks and zeros are skipped; a value above 64 bits is
// EFI_DEVICE_ERROR; a leading '-' passes the syntax test but converts to 0 (signed values
// are the caller's business).
#pragma once
#include "efi/status.h"

// TRUE when Text is a number: one leading '-', leading zeros, an 'x' only after a '0',
// then digits of the base up to the end (or a blank, with StopAtBlank); ':' is skipped
// when ColonsAllowed. An empty remainder is a number.
BOOLEAN CheckNumberSyntax(const CHAR16 *Text, BOOLEAN ForceHex, BOOLEAN StopAtBlank, BOOLEAN ColonsAllowed);

// Converts Text. With Value null only checks: EFI_NOT_FOUND when the conversion would
// succeed, else its error. Errors: EFI_INVALID_PARAMETER (not a number), EFI_DEVICE_ERROR
// (overflow).
EFI_STATUS TextToUint64(const CHAR16 *Text, UINT64 *Value, BOOLEAN ForceHex, BOOLEAN StopAtBlank);

// TRUE when TextToUint64 (check only, no stop at a blank) would succeed.
BOOLEAN TextIsNumber(const CHAR16 *Text, BOOLEAN ForceHex);

// The value (hexadecimal when the text is not decimal), stopping at a blank; all ones on
// any error.
UINT64 TextToNumberOrMax(const CHAR16 *Text);
