// Progress and error codes to the platform's status code service; without the service
// reporting does nothing.
#pragma once
#include "efi/protocol/status_code.h"

inline constexpr EFI_STATUS_CODE_VALUE kCodeConsoleConnect = 0x03050007;
inline constexpr EFI_STATUS_CODE_VALUE kCodeFrontPage = 0x03050006;
inline constexpr EFI_STATUS_CODE_VALUE kCodeReadyToBoot = 0x03051001;
inline constexpr EFI_STATUS_CODE_VALUE kCodeLoadError = 0x03051002;
inline constexpr EFI_STATUS_CODE_VALUE kCodeStartError = 0x03051003;
inline constexpr EFI_STATUS_CODE_VALUE kCodeLoadImage = 0x03058000;
inline constexpr EFI_STATUS_CODE_VALUE kCodeStartImage = 0x03058001;
inline constexpr EFI_STATUS_CODE_VALUE kCodeSetVariableError = 0x03058002;

VOID ReportProgressCode(EFI_STATUS_CODE_VALUE Value);
// An error code with extended data of Size bytes (Data may be NULL).
VOID ReportErrorCode(EFI_STATUS_CODE_VALUE Value, const EFI_GUID *DataType, const VOID *Data, UINTN Size);

// SetVariable; a failure is reported with the variable's GUID, sizes, status,
// attributes, name and data, and returned.
EFI_STATUS SetVariableReportingFailure(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size,
                                       const VOID *Data);
