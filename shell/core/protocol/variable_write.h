// Writing a UEFI variable so that a failed write never loses the value it was to replace.
#pragma once
#include "efi/status.h"

// Writes Size bytes of Data with Attributes. A variable that exists with other
// attributes (which the firmware will not rewrite in place) is deleted first and, when
// the new write then fails, written back as it was. The status of the new write.
EFI_STATUS ReplaceVariable(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 Attributes, UINTN Size, const VOID *Data);

// Reads a variable into a new zeroed pool buffer two bytes longer than its data, so that
// a text value always ends with a NUL. *Size (when given) is the data size. Null when it
// is absent, unreadable or memory runs out.
VOID *ReadVariableWithNul(const CHAR16 *Name, const EFI_GUID &Guid, UINT32 *Attributes, UINTN *Size);
