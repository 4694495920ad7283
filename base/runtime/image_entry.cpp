// The entry every image exports. It stores the tables, runs the global constructors
// (on the firmware target; on the host they ran inside dlopen) and calls the image's
// own entry point, named by EFI_IMAGE_ENTRY.
#include "base/globals.h"
#include "base/runtime.h"

#ifndef EFI_IMAGE_ENTRY
#error "EFI_IMAGE_ENTRY names the image's entry point"
#endif

extern "C" EFI_STATUS EFIAPI EFI_IMAGE_ENTRY(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

#if EFI_IMAGE_SUBSYSTEM != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION
extern "C" __attribute__((visibility("default"), used)) const UINT16 EfiImageSubsystem = EFI_IMAGE_SUBSYSTEM;
#endif

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI EfiMain(EFI_HANDLE ImageHandle,
                                                                           EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
  RunGlobalConstructors();
  EFI_STATUS status = EFI_IMAGE_ENTRY(ImageHandle, SystemTable);
  // A driver stays resident after a successful entry: its globals must live on.
  if (EFI_IMAGE_SUBSYSTEM == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION || EFI_ERROR(status)) RunGlobalDestructors();
  return status;
}
