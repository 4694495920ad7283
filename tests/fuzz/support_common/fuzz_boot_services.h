// Pool memory from malloc for the support library under a fuzzer: the only boot
// services these targets reach.
#pragma once
#include <cstdlib>

#include "base/globals.h"

inline void InstallFuzzBootServices() {
  static EFI_BOOT_SERVICES services;
  static EFI_SYSTEM_TABLE table;
  if (gBS) return;
  services.AllocatePool = [](EFI_MEMORY_TYPE, UINTN size, VOID **buffer) -> EFI_STATUS {
    *buffer = std::malloc(size ? size : 1);
    return *buffer ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  };
  services.FreePool = [](VOID *buffer) -> EFI_STATUS {
    std::free(buffer);
    return EFI_SUCCESS;
  };
  table.BootServices = &services;
  gST = &table;
  gBS = &services;
}
