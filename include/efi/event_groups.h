// Event group GUIDs for CreateEventEx.
#pragma once
#include "efi/types.h"

// Gives each event group GUID in two forms: a macro that expands to an initializer, and a constant
// built from it whose address can be passed where a pointer is wanted.
#define EFI_EVENT_GROUP_EXIT_BOOT_SERVICES \
  EFI_GUID_INIT(0x27abf055, 0xb1b8, 0x4c26, 0x80, 0x48, 0x74, 0x8f, 0x37, 0xba, 0xa2, 0xdf)
// Being inline, the constant is one object in the whole program, however many sources include it.
inline constexpr EFI_GUID gEfiEventExitBootServicesGuid = EFI_EVENT_GROUP_EXIT_BOOT_SERVICES;
#define EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE \
  EFI_GUID_INIT(0x13fa7698, 0xc831, 0x49c7, 0x87, 0xea, 0x8f, 0x43, 0xfc, 0xc2, 0x51, 0x96)
inline constexpr EFI_GUID gEfiEventVirtualAddressChangeGuid = EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE;
#define EFI_EVENT_GROUP_MEMORY_MAP_CHANGE \
  EFI_GUID_INIT(0x78bee926, 0x692f, 0x48fd, 0x9e, 0xdb, 0x01, 0x42, 0x2e, 0xf0, 0xd7, 0xab)
inline constexpr EFI_GUID gEfiEventMemoryMapChangeGuid = EFI_EVENT_GROUP_MEMORY_MAP_CHANGE;
#define EFI_EVENT_GROUP_READY_TO_BOOT \
  EFI_GUID_INIT(0x7ce88fb3, 0x4bd7, 0x4679, 0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b)
inline constexpr EFI_GUID gEfiEventReadyToBootGuid = EFI_EVENT_GROUP_READY_TO_BOOT;
