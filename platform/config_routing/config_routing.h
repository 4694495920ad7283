// The HII Config Routing service: configuration strings routed to the Config Access
// protocol of the driver whose device path a string's PATH names, the whole database's
// configuration, and the conversions between strings and a driver's byte block.
#pragma once
#include "efi/protocol/hii_config_routing.h"

namespace config {

// The protocol record whose members are the routines below.
extern EFI_HII_CONFIG_ROUTING_PROTOCOL gConfigRouting;

EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Request,
                                const CHAR16 **Progress, EFI_STRING *Results);
EFI_STATUS EFIAPI ExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, EFI_STRING *Results);
EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *Configuration,
                              const CHAR16 **Progress);
// OFFSET/WIDTH pairs of the request become OFFSET/WIDTH/VALUE triples, each VALUE the
// block's bytes from the highest address down, in lower-case hexadecimal.
EFI_STATUS EFIAPI BlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigRequest,
                                const UINT8 *Block, UINTN BlockSize, EFI_STRING *Config, const CHAR16 **Progress);
// The reverse: a block too small for the triples is EFI_BUFFER_TOO_SMALL with *BlockSize
// the size they need (the block is then left unwritten); *BlockSize is left alone on
// success.
EFI_STATUS EFIAPI ConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp, UINT8 *Block,
                                UINTN *BlockSize, const CHAR16 **Progress);
// The part of a multi-part response whose header matches (NULL Guid, Name or DevicePath
// match any) and that is the alternative AltCfgId (NULL: the current values), as a
// response: its header, then its body.
EFI_STATUS EFIAPI GetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This, const CHAR16 *ConfigResp,
                               const EFI_GUID *Guid, const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                               const UINT16 *AltCfgId, EFI_STRING *AltCfgResp);

}  // namespace config
