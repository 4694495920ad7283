// Driver Diagnostics 2 protocol (RFC 4646 language codes).
#pragma once
#include "efi/protocol/driver_diagnostics.h"

// Runs a driver's self-test on a controller or one of its children, reusing the older protocol's
// diagnostic types with the newer language codes.
#define EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID \
  EFI_GUID_INIT(0x4d330321, 0x025f, 0x4aac, 0x90, 0xd8, 0x5e, 0xd9, 0x00, 0x17, 0x3b, 0x63)
inline constexpr EFI_GUID gEfiDriverDiagnostics2ProtocolGuid = EFI_DRIVER_DIAGNOSTICS2_PROTOCOL_GUID;

struct EFI_DRIVER_DIAGNOSTICS2_PROTOCOL {
  // A null ChildHandle tests the controller itself. Buffer starts with a null-terminated string,
  // and BufferSize counts all its bytes; the caller frees it.
  EFI_STATUS(EFIAPI *RunDiagnostics)(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                     EFI_HANDLE ChildHandle, EFI_DRIVER_DIAGNOSTIC_TYPE DiagnosticType,
                                     const CHAR8 *Language, EFI_GUID **ErrorType, UINTN *BufferSize,
                                     CHAR16 **Buffer);
  // Semicolon-separated codes, as in "en;fr".
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL, SupportedLanguages) == 8 &&
              sizeof(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL) == 16);
