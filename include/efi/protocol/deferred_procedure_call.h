// Deferred procedure calls: work queued at a task priority level and run on dispatch.
#pragma once
#include "efi/system_table.h"

#define EFI_DPC_PROTOCOL_GUID \
  EFI_GUID_INIT(0x480f8ae9, 0x0c46, 0x4aa9, 0xbc, 0x89, 0xdb, 0x9f, 0xba, 0x61, 0x98, 0x06)
inline constexpr EFI_GUID gEfiDpcProtocolGuid = EFI_DPC_PROTOCOL_GUID;

typedef VOID(EFIAPI *EFI_DPC_PROCEDURE)(VOID *DpcContext);

struct EFI_DPC_PROTOCOL {
  // DpcTpl from TPL_APPLICATION to TPL_HIGH_LEVEL; the procedure runs at that level.
  EFI_STATUS(EFIAPI *QueueDpc)(EFI_DPC_PROTOCOL *This, EFI_TPL DpcTpl, EFI_DPC_PROCEDURE DpcProcedure,
                               VOID *DpcContext);
  // Runs every queued procedure whose level is at or above the caller's, highest first;
  // EFI_NOT_FOUND when none ran.
  EFI_STATUS(EFIAPI *DispatchDpc)(EFI_DPC_PROTOCOL *This);
};
static_assert(offsetof(EFI_DPC_PROTOCOL, DispatchDpc) == 8 && sizeof(EFI_DPC_PROTOCOL) == 16);
