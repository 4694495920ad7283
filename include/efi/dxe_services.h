// PI DXE services table (found among the configuration tables by DXE_SERVICES_TABLE_GUID).
// Only the dispatcher's member is typed; the others keep their slots.
#pragma once
#include "efi/system_table.h"

struct DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // AddMemorySpace .. GetIoSpaceMap: global coherency domain services.
  VOID *MemoryAndIoSpaceServices[13];
  EFI_STATUS(EFIAPI *Dispatch)();
  VOID *Schedule;
  VOID *Trust;
  VOID *ProcessFirmwareVolume;
  VOID *SetMemorySpaceCapabilities;
};
static_assert(offsetof(DXE_SERVICES, Dispatch) == 24 + 13 * 8 && sizeof(DXE_SERVICES) == 24 + 18 * 8);
