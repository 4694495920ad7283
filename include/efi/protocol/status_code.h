// PI status code protocol: progress and error codes reported to the platform.
#pragma once
#include "efi/system_table.h"

#define EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID \
  EFI_GUID_INIT(0xd2b2b828, 0x0826, 0x48a7, 0xb3, 0xdf, 0x98, 0x3c, 0x00, 0x60, 0x24, 0xf0)
inline constexpr EFI_GUID gEfiStatusCodeRuntimeProtocolGuid = EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID;

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

#define EFI_PROGRESS_CODE 0x00000001U
#define EFI_ERROR_CODE 0x00000002U
#define EFI_DEBUG_CODE 0x00000003U
#define EFI_ERROR_MINOR 0x40000000U
#define EFI_ERROR_MAJOR 0x80000000U

// The header of the extended data a code may carry; the data follows it.
struct EFI_STATUS_CODE_DATA {
  UINT16 HeaderSize;
  UINT16 Size;  // of the data after the header
  EFI_GUID Type;
};
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20 && offsetof(EFI_STATUS_CODE_DATA, Type) == 4);

struct EFI_STATUS_CODE_PROTOCOL {
  EFI_STATUS(EFIAPI *ReportStatusCode)(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                       const EFI_GUID *CallerId, const EFI_STATUS_CODE_DATA *Data);
};
static_assert(sizeof(EFI_STATUS_CODE_PROTOCOL) == 8);
