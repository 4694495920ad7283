// Configuration strings of the image's store (gFormStore) and the exchange of its data
// with the form browser. Every result is a new pool string, NULL on failure.
#pragma once
#include "efi/system_table.h"

// "GUID=<guid>&NAME=<name>&PATH=<path>" for the store: the GUID's bytes in memory order,
// two hexadecimal digits each; each name character as four; each byte of the driver
// handle's device path (its end node too) as two; all in lower case. Without a handle
// the PATH value is empty. NULL when the handle has no device path.
CHAR16 *BuildStoreConfigHeader(EFI_HANDLE DriverHandle);

// Whether the parts of A and B from StartTag up to the first EndTag after it are the
// same text; FALSE when either lacks one of the tags.
BOOLEAN CompareConfigSegment(const CHAR16 *A, const CHAR16 *B, const CHAR16 *StartTag, const CHAR16 *EndTag);

// Whether a request's GUID and NAME are those of the store.
BOOLEAN IsConfigRequestForStore(const CHAR16 *Request);

// With Configuration NULL: the browser's copy of the store as a result string (empty
// when the browser reports nothing). With a result string: hands it to the browser and
// returns Configuration itself. NULL when the browser is missing or refuses.
CHAR16 *GetOrSetBrowserData(CHAR16 *Configuration);
