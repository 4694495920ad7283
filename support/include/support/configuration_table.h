// Finding a table in the system table's configuration tables.
#pragma once
#include "efi/status.h"

// The first entry whose VendorGuid is Guid gives its table: EFI_SUCCESS, else
// EFI_NOT_FOUND with *Table NULL.
EFI_STATUS LookupConfigurationTable(const EFI_GUID *Guid, VOID **Table);
