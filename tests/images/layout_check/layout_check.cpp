// Includes all of our UEFI and PI definitions; building this image is the check.
#include "efi/efi.h"

extern "C" EFI_STATUS EFIAPI LayoutCheckMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  return EFI_SUCCESS;
}
