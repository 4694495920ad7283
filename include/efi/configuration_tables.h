// GUIDs of the system table's configuration tables, and the small records some of them hold.
#pragma once
#include "efi/protocol/loaded_image.h"

#define ACPI_TABLE_GUID EFI_GUID_INIT(0xeb9d2d30, 0x2d88, 0x11d3, 0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiAcpi10TableGuid = ACPI_TABLE_GUID;
#define EFI_ACPI_20_TABLE_GUID \
  EFI_GUID_INIT(0x8868e871, 0xe4f1, 0x11d3, 0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81)
#define EFI_ACPI_TABLE_GUID EFI_ACPI_20_TABLE_GUID
inline constexpr EFI_GUID gEfiAcpi20TableGuid = EFI_ACPI_20_TABLE_GUID;
#define SMBIOS_TABLE_GUID EFI_GUID_INIT(0xeb9d2d31, 0x2d88, 0x11d3, 0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiSmbiosTableGuid = SMBIOS_TABLE_GUID;
#define SMBIOS3_TABLE_GUID \
  EFI_GUID_INIT(0xf2fd1544, 0x9794, 0x4a2c, 0x99, 0x2e, 0xe5, 0xbb, 0xcf, 0x20, 0xe3, 0x94)
inline constexpr EFI_GUID gEfiSmbios3TableGuid = SMBIOS3_TABLE_GUID;
#define MPS_TABLE_GUID EFI_GUID_INIT(0xeb9d2d2f, 0x2d88, 0x11d3, 0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiMpsTableGuid = MPS_TABLE_GUID;
#define SAL_SYSTEM_TABLE_GUID \
  EFI_GUID_INIT(0xeb9d2d32, 0x2d88, 0x11d3, 0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiSalSystemTableGuid = SAL_SYSTEM_TABLE_GUID;

// PI: the DXE services table and the hand-off block list (efi/pi_hob.h).
#define DXE_SERVICES_TABLE_GUID \
  EFI_GUID_INIT(0x05ad34ba, 0x6f02, 0x4214, 0x95, 0x2e, 0x4d, 0xa0, 0x39, 0x8e, 0x2b, 0xb9)
inline constexpr EFI_GUID gEfiDxeServicesTableGuid = DXE_SERVICES_TABLE_GUID;
#define HOB_LIST_GUID EFI_GUID_INIT(0x7739f24c, 0x93d7, 0x11d4, 0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiHobListGuid = HOB_LIST_GUID;

// Memory type information: pages to reserve per memory type, as a table, a hand-off block and
// the "MemoryTypeInformation" variable. The list ends with Type EfiMaxMemoryType.
#define EFI_MEMORY_TYPE_INFORMATION_GUID \
  EFI_GUID_INIT(0x4c19049f, 0x4137, 0x4dd3, 0x9c, 0x10, 0x8b, 0x97, 0xa8, 0x3f, 0xfd, 0xfa)
inline constexpr EFI_GUID gEfiMemoryTypeInformationGuid = EFI_MEMORY_TYPE_INFORMATION_GUID;
struct EFI_MEMORY_TYPE_INFORMATION {
  UINT32 Type;
  UINT32 NumberOfPages;
};
static_assert(sizeof(EFI_MEMORY_TYPE_INFORMATION) == 8 && offsetof(EFI_MEMORY_TYPE_INFORMATION, NumberOfPages) == 4);

// Debug image information: the loaded images, kept for debuggers.
#define EFI_DEBUG_IMAGE_INFO_TABLE_GUID \
  EFI_GUID_INIT(0x49152e77, 0x1ada, 0x4764, 0xb7, 0xa2, 0x7a, 0xfe, 0xfe, 0xd9, 0x5e, 0x8b)
inline constexpr EFI_GUID gEfiDebugImageInfoTableGuid = EFI_DEBUG_IMAGE_INFO_TABLE_GUID;

#define EFI_DEBUG_IMAGE_INFO_UPDATE_IN_PROGRESS 0x01
#define EFI_DEBUG_IMAGE_INFO_TABLE_MODIFIED 0x02
#define EFI_DEBUG_IMAGE_INFO_TYPE_NORMAL 0x01

struct EFI_DEBUG_IMAGE_INFO_NORMAL {
  UINT32 ImageInfoType;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImageProtocolInstance;
  EFI_HANDLE ImageHandle;
};
static_assert(offsetof(EFI_DEBUG_IMAGE_INFO_NORMAL, LoadedImageProtocolInstance) == 8 &&
              offsetof(EFI_DEBUG_IMAGE_INFO_NORMAL, ImageHandle) == 16 && sizeof(EFI_DEBUG_IMAGE_INFO_NORMAL) == 24);

// An entry is NULL when its slot is free.
union EFI_DEBUG_IMAGE_INFO {
  UINT32 *ImageInfoType;
  EFI_DEBUG_IMAGE_INFO_NORMAL *NormalImage;
};
static_assert(sizeof(EFI_DEBUG_IMAGE_INFO) == 8);

struct EFI_DEBUG_IMAGE_INFO_TABLE_HEADER {
  volatile UINT32 UpdateStatus;
  UINT32 TableSize;  // number of entries
  EFI_DEBUG_IMAGE_INFO *EfiDebugImageInfoTable;
};
static_assert(offsetof(EFI_DEBUG_IMAGE_INFO_TABLE_HEADER, TableSize) == 4 &&
              offsetof(EFI_DEBUG_IMAGE_INFO_TABLE_HEADER, EfiDebugImageInfoTable) == 8 &&
              sizeof(EFI_DEBUG_IMAGE_INFO_TABLE_HEADER) == 16);
