// VLAN Config protocol: the VLANs of one network controller.
#pragma once
#include "efi/system_table.h"

#define EFI_VLAN_CONFIG_PROTOCOL_GUID \
  EFI_GUID_INIT(0x9e23d768, 0xd2f3, 0x4366, 0x9f, 0xc3, 0x3a, 0x7a, 0xba, 0x86, 0x43, 0x74)
inline constexpr EFI_GUID gEfiVlanConfigProtocolGuid = EFI_VLAN_CONFIG_PROTOCOL_GUID;

struct EFI_VLAN_FIND_DATA {
  UINT16 VlanId;
  UINT8 Priority;
};
static_assert(offsetof(EFI_VLAN_FIND_DATA, Priority) == 2 && sizeof(EFI_VLAN_FIND_DATA) == 4);

struct EFI_VLAN_CONFIG_PROTOCOL {
  EFI_STATUS(EFIAPI *Set)(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 VlanId, UINT8 Priority);
  // VlanId NULL finds all; *Entries is pool memory the caller frees.
  EFI_STATUS(EFIAPI *Find)(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 *VlanId, UINT16 *NumberOfVlan,
                           EFI_VLAN_FIND_DATA **Entries);
  EFI_STATUS(EFIAPI *Remove)(EFI_VLAN_CONFIG_PROTOCOL *This, UINT16 VlanId);
};
static_assert(offsetof(EFI_VLAN_CONFIG_PROTOCOL, Find) == 8 && offsetof(EFI_VLAN_CONFIG_PROTOCOL, Remove) == 16 &&
              sizeof(EFI_VLAN_CONFIG_PROTOCOL) == 24);
