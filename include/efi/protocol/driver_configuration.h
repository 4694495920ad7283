// Driver Configuration protocol (ISO 639-2 language codes) and the values both versions share.
#pragma once
#include "efi/system_table.h"

// Lets a user or a platform tool configure a driver's controller. SetOptions runs the driver's own
// dialogue, OptionsValid checks the stored settings, and ForceDefaults replaces them without
// asking. The two calls that change settings report through ActionRequired what must happen before
// the change takes effect, and the caller carries that out.
#define EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID \
  EFI_GUID_INIT(0x107a772b, 0xd5e1, 0x11d4, 0x9a, 0x46, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiDriverConfigurationProtocolGuid = EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID;

enum EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED : UINT32 {
  EfiDriverConfigurationActionNone = 0,
  EfiDriverConfigurationActionStopController = 1,
  EfiDriverConfigurationActionRestartController = 2,
  EfiDriverConfigurationActionRestartPlatform = 3,
  // One past the last real action, here 4; a bound, not a value to return.
  EfiDriverConfigurationActionMaximum
};

// DefaultType values of ForceDefaults
#define EFI_DRIVER_CONFIGURATION_SAFE_DEFAULTS 0x00000000U
#define EFI_DRIVER_CONFIGURATION_MANUFACTURING_DEFAULTS 0x00000001U
#define EFI_DRIVER_CONFIGURATION_CUSTOM_DEFAULTS 0x00000002U
#define EFI_DRIVER_CONFIGURATION_PERFORMANCE_DEFAULTS 0x00000003U

struct EFI_DRIVER_CONFIGURATION_PROTOCOL {
  // A null ChildHandle addresses the controller itself. Language must be one of the codes in
  // SupportedLanguages.
  EFI_STATUS(EFIAPI *SetOptions)(EFI_DRIVER_CONFIGURATION_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                 EFI_HANDLE ChildHandle, const CHAR8 *Language,
                                 EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired);
  EFI_STATUS(EFIAPI *OptionsValid)(EFI_DRIVER_CONFIGURATION_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                   EFI_HANDLE ChildHandle);
  EFI_STATUS(EFIAPI *ForceDefaults)(EFI_DRIVER_CONFIGURATION_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                    EFI_HANDLE ChildHandle, UINT32 DefaultType,
                                    EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired);
  // Three-letter codes run together without separators: "engfra" lists two languages, so step
  // through it 3 characters at a time.
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_DRIVER_CONFIGURATION_PROTOCOL, OptionsValid) == 8 &&
              offsetof(EFI_DRIVER_CONFIGURATION_PROTOCOL, ForceDefaults) == 16 &&
              offsetof(EFI_DRIVER_CONFIGURATION_PROTOCOL, SupportedLanguages) == 24 &&
              sizeof(EFI_DRIVER_CONFIGURATION_PROTOCOL) == 32);
// The driver writes this enum through a caller's pointer, so both sides must agree on 4 bytes.
static_assert(sizeof(EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED) == 4);
