// ACPI resource descriptors as PCI root bridges report their apertures (Configuration):
// QWORD address-space descriptors ended by an end tag.
#pragma once
#include "efi/types.h"

#define ACPI_ADDRESS_SPACE_DESCRIPTOR 0x8A
#define ACPI_END_TAG_DESCRIPTOR 0x79

// ResType of an address-space descriptor.
#define ACPI_ADDRESS_SPACE_TYPE_MEM 0x00
#define ACPI_ADDRESS_SPACE_TYPE_IO 0x01
#define ACPI_ADDRESS_SPACE_TYPE_BUS 0x02

#pragma pack(push, 1)
struct EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR {
  UINT8 Desc;    // ACPI_ADDRESS_SPACE_DESCRIPTOR
  UINT16 Len;    // bytes after this field: 0x2B
  UINT8 ResType;
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT64 AddrSpaceGranularity;
  UINT64 AddrRangeMin;
  UINT64 AddrRangeMax;
  UINT64 AddrTranslationOffset;
  UINT64 AddrLen;
};

struct EFI_ACPI_END_TAG_DESCRIPTOR {
  UINT8 Desc;  // ACPI_END_TAG_DESCRIPTOR
  UINT8 Checksum;
};
#pragma pack(pop)
static_assert(offsetof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR, ResType) == 3 &&
              offsetof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR, AddrSpaceGranularity) == 6 &&
              offsetof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR, AddrLen) == 38 &&
              sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) == 46 && sizeof(EFI_ACPI_END_TAG_DESCRIPTOR) == 2);
