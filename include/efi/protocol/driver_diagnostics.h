// Driver Diagnostics protocol (ISO 639-2 language codes) and the diagnostic types both versions share.
#pragma once
#include "efi/system_table.h"

#define EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID \
  EFI_GUID_INIT(0x0784924f, 0xe296, 0x11d4, 0x9a, 0x49, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiDriverDiagnosticsProtocolGuid = EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID;

enum EFI_DRIVER_DIAGNOSTIC_TYPE : UINT32 {
  EfiDriverDiagnosticTypeStandard = 0,
  EfiDriverDiagnosticTypeExtended = 1,
  EfiDriverDiagnosticTypeManufacturing = 2,
  EfiDriverDiagnosticTypeCancel = 3,
  EfiDriverDiagnosticTypeMaximum
};
static_assert(sizeof(EFI_DRIVER_DIAGNOSTIC_TYPE) == 4);

struct EFI_DRIVER_DIAGNOSTICS_PROTOCOL {
  // ErrorType and Buffer are returned to the caller, who frees Buffer.
  EFI_STATUS(EFIAPI *RunDiagnostics)(EFI_DRIVER_DIAGNOSTICS_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                     EFI_HANDLE ChildHandle, EFI_DRIVER_DIAGNOSTIC_TYPE DiagnosticType,
                                     const CHAR8 *Language, EFI_GUID **ErrorType, UINTN *BufferSize,
                                     CHAR16 **Buffer);
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_DRIVER_DIAGNOSTICS_PROTOCOL, SupportedLanguages) == 8 &&
              sizeof(EFI_DRIVER_DIAGNOSTICS_PROTOCOL) == 16);
