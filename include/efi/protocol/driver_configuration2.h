// Driver Configuration 2 protocol (RFC 4646 language codes).
#pragma once
#include "efi/protocol/driver_configuration.h"

// Offers the same configuration calls as the older protocol, with the same order and action
// values, under its own GUID. What differs is the language code format, so a driver may publish
// both tables but cannot share one language string between them.
#define EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID \
  EFI_GUID_INIT(0xbfd7dc1d, 0x24f1, 0x40d9, 0x82, 0xe7, 0x2e, 0x09, 0xbb, 0x6b, 0x4e, 0xbe)
inline constexpr EFI_GUID gEfiDriverConfiguration2ProtocolGuid = EFI_DRIVER_CONFIGURATION2_PROTOCOL_GUID;

struct EFI_DRIVER_CONFIGURATION2_PROTOCOL {
  // Language uses the newer form, such as "en" or "en-US"; a three-letter code meant for the older
  // table does not belong here.
  EFI_STATUS(EFIAPI *SetOptions)(EFI_DRIVER_CONFIGURATION2_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                 EFI_HANDLE ChildHandle, const CHAR8 *Language,
                                 EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired);
  EFI_STATUS(EFIAPI *OptionsValid)(EFI_DRIVER_CONFIGURATION2_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                   EFI_HANDLE ChildHandle);
  EFI_STATUS(EFIAPI *ForceDefaults)(EFI_DRIVER_CONFIGURATION2_PROTOCOL *This, EFI_HANDLE ControllerHandle,
                                    EFI_HANDLE ChildHandle, UINT32 DefaultType,
                                    EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *ActionRequired);
  // Codes vary in length and are separated by semicolons, as in "en;fr-FR", so split at the
  // separator and not by a fixed width.
  CHAR8 *SupportedLanguages;
};
static_assert(offsetof(EFI_DRIVER_CONFIGURATION2_PROTOCOL, OptionsValid) == 8 &&
              offsetof(EFI_DRIVER_CONFIGURATION2_PROTOCOL, ForceDefaults) == 16 &&
              offsetof(EFI_DRIVER_CONFIGURATION2_PROTOCOL, SupportedLanguages) == 24 &&
              sizeof(EFI_DRIVER_CONFIGURATION2_PROTOCOL) == 32);
