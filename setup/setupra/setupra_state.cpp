/*
 * Looks up two platform tables and keeps their addresses in globals, setting either to NULL when
 * its lookup fails.
 */
#include "setupra_state.h"

#include "efi/configuration_tables.h"
#include "support/configuration_table.h"

VOID *gDxeServices = nullptr;
VOID *gHobList = nullptr;

VOID LocatePlatformTables() {
  if (LookupConfigurationTable(&gEfiDxeServicesTableGuid, &gDxeServices) != EFI_SUCCESS) gDxeServices = nullptr;
  if (LookupConfigurationTable(&gEfiHobListGuid, &gHobList) != EFI_SUCCESS) gHobList = nullptr;
}
