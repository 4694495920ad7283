/*
 * Holds the image's handle and firmware table pointers, null until the image's entry stores them,
 * and refreshes the system table's checksum.
 */
#include "base/globals.h"

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE *gST = nullptr;
EFI_BOOT_SERVICES *gBS = nullptr;
EFI_RUNTIME_SERVICES *gRT = nullptr;

VOID UpdateSystemTableCrc() {
  // The checksum covers its own field, which must read as zero during the calculation.
  gST->Hdr.CRC32 = 0;
  UINT32 crc = 0;
  if (!EFI_ERROR(gBS->CalculateCrc32(gST, gST->Hdr.HeaderSize, &crc))) gST->Hdr.CRC32 = crc;
}
