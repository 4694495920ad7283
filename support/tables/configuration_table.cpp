// Looking up a table the firmware publishes in the system table.
#include "support/configuration_table.h"

#include "base/globals.h"

EFI_STATUS LookupConfigurationTable(const EFI_GUID *Guid, VOID **Table) {
  if (!Guid || !Table) return EFI_INVALID_PARAMETER;
  *Table = nullptr;
  if (!gST) return EFI_NOT_FOUND;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
    if (gST->ConfigurationTable[i].VendorGuid == *Guid) {
      *Table = gST->ConfigurationTable[i].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
