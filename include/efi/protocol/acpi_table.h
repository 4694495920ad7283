// ACPI Table protocol: install and remove ACPI tables (the firmware fixes up checksums and the RSDT/XSDT).
#pragma once
#include "efi/system_table.h"

#define EFI_ACPI_TABLE_PROTOCOL_GUID \
  EFI_GUID_INIT(0xffe06bdd, 0x6107, 0x46a6, 0x7b, 0xb2, 0x5a, 0x9c, 0x7e, 0xc5, 0x27, 0x5c)
inline constexpr EFI_GUID gEfiAcpiTableProtocolGuid = EFI_ACPI_TABLE_PROTOCOL_GUID;

struct EFI_ACPI_TABLE_PROTOCOL {
  EFI_STATUS(EFIAPI *InstallAcpiTable)(EFI_ACPI_TABLE_PROTOCOL *This, const VOID *AcpiTableBuffer,
                                       UINTN AcpiTableBufferSize, UINTN *TableKey);
  EFI_STATUS(EFIAPI *UninstallAcpiTable)(EFI_ACPI_TABLE_PROTOCOL *This, UINTN TableKey);
};
static_assert(offsetof(EFI_ACPI_TABLE_PROTOCOL, UninstallAcpiTable) == 8 && sizeof(EFI_ACPI_TABLE_PROTOCOL) == 16);
