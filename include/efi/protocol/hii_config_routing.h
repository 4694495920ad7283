// HII Config Routing protocol: configuration strings between the browser and the drivers.
// On failure *Progress points at the first character not handled, inside the caller's string.
#pragma once
#include "efi/hii_package.h"
#include "efi/protocol/device_path.h"

// Declares the service that carries configuration strings to and from the drivers and converts
// between those strings and binary blocks. ExtractConfig and RouteConfig handle named targets,
// while ExportConfig gathers the whole system's configuration. BlockToConfig and ConfigToBlock are
// helpers a driver can use inside its own extract and route functions.
#define EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID \
  EFI_GUID_INIT(0x587e72d7, 0xcc50, 0x4f79, 0x82, 0x09, 0xca, 0x29, 0x1f, 0xc1, 0xa1, 0x0f)
inline constexpr EFI_GUID gEfiHiiConfigRoutingProtocolGuid = EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID;

struct EFI_HII_CONFIG_ROUTING_PROTOCOL {
  EFI_STATUS(EFIAPI *ExtractConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Request,
                                    const CHAR16 **Progress, EFI_STRING *Results);
  // Has no Progress because there is no input string to point into.
  EFI_STATUS(EFIAPI *ExportConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, EFI_STRING *Results);
  EFI_STATUS(EFIAPI *RouteConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Configuration,
                                  const CHAR16 **Progress);
  EFI_STATUS(EFIAPI *BlockToConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigRequest,
                                    const UINT8 *Block, UINTN BlockSize, EFI_STRING *Config,
                                    const CHAR16 **Progress);
  // BlockSize is the capacity in bytes on entry, but after success it is the index of the last
  // byte modified, not a count: a write ending at byte 9 gives 9, not 10.
  EFI_STATUS(EFIAPI *ConfigToBlock)(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp,
                                    UINT8 *Block, UINTN *BlockSize, const CHAR16 **Progress);
  // AltCfgId is a pointer so that NULL can ask for the current settings, which leaves 0 usable as
  // an ordinary ID.
  EFI_STATUS(EFIAPI *GetAltConfig)(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp,
                                   const EFI_GUID *Guid, const CHAR16 *Name,
                                   const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const UINT16 *AltCfgId,
                                   EFI_STRING *AltCfgResp);
};
static_assert(offsetof(EFI_HII_CONFIG_ROUTING_PROTOCOL, RouteConfig) == 16 &&
              offsetof(EFI_HII_CONFIG_ROUTING_PROTOCOL, ConfigToBlock) == 32 &&
              offsetof(EFI_HII_CONFIG_ROUTING_PROTOCOL, GetAltConfig) == 40 &&
              sizeof(EFI_HII_CONFIG_ROUTING_PROTOCOL) == 48);
