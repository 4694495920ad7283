// IPv4 Config2 protocol: an interface's address policy, manual address, gateways and DNS servers.
#pragma once
#include "efi/protocol/ip4.h"

// Declares how the IPv4 settings of one network interface are read, changed and watched. All
// settings pass through one SetData and GetData pair, where the data type says which structure or
// array the untyped Data pointer refers to. Some changes finish later, so a client can register an
// event for a data type and read the value again when it is signaled.
#define EFI_IP4_CONFIG2_PROTOCOL_GUID \
  EFI_GUID_INIT(0x5b446ed1, 0xe30b, 0x4faa, 0x87, 0x1a, 0x36, 0x54, 0xec, 0xa3, 0x60, 0x80)
inline constexpr EFI_GUID gEfiIp4Config2ProtocolGuid = EFI_IP4_CONFIG2_PROTOCOL_GUID;

enum EFI_IP4_CONFIG2_DATA_TYPE : UINT32 {
  Ip4Config2DataTypeInterfaceInfo,  // EFI_IP4_CONFIG2_INTERFACE_INFO, read only
  Ip4Config2DataTypePolicy,         // EFI_IP4_CONFIG2_POLICY
  Ip4Config2DataTypeManualAddress,  // EFI_IP4_CONFIG2_MANUAL_ADDRESS
  Ip4Config2DataTypeGateway,        // EFI_IPv4_ADDRESS[]
  Ip4Config2DataTypeDnsServer,      // EFI_IPv4_ADDRESS[]
  // A bound for range checks, not a type that can be read or set.
  Ip4Config2DataTypeMaximum
};

#define EFI_IP4_CONFIG2_INTERFACE_INFO_NAME_SIZE 32

struct EFI_IP4_CONFIG2_INTERFACE_INFO {
  // 32 CHAR16 units take 64 bytes, which puts IfType at 64. The size counts characters, not bytes.
  CHAR16 Name[EFI_IP4_CONFIG2_INTERFACE_INFO_NAME_SIZE];
  UINT8 IfType;
  // Number of bytes in use in HwAddress, whose storage is a fixed 32 bytes (72 to 104). Ethernet
  // uses 6, so compare and print just that many.
  UINT32 HwAddressSize;
  EFI_MAC_ADDRESS HwAddress;
  EFI_IPv4_ADDRESS StationAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  // Counts entries of RouteTable, not bytes.
  UINT32 RouteTableSize;
  EFI_IP4_ROUTE_TABLE *RouteTable;
};
static_assert(offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, IfType) == 64 &&
              offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, HwAddressSize) == 68 &&
              offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, HwAddress) == 72 &&
              offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, StationAddress) == 104 &&
              offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, SubnetMask) == 108 &&
              offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, RouteTableSize) == 112 &&
              offsetof(EFI_IP4_CONFIG2_INTERFACE_INFO, RouteTable) == 120 &&
              sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO) == 128);

// Set the static policy before writing a manual address, gateway or DNS server; under DHCP those
// values come from the server and writing them is refused.
enum EFI_IP4_CONFIG2_POLICY : UINT32 { Ip4Config2PolicyStatic, Ip4Config2PolicyDhcp, Ip4Config2PolicyMax };
static_assert(sizeof(EFI_IP4_CONFIG2_POLICY) == 4);

struct EFI_IP4_CONFIG2_MANUAL_ADDRESS {
  EFI_IPv4_ADDRESS Address;
  EFI_IPv4_ADDRESS SubnetMask;
};
static_assert(offsetof(EFI_IP4_CONFIG2_MANUAL_ADDRESS, SubnetMask) == 4 && sizeof(EFI_IP4_CONFIG2_MANUAL_ADDRESS) == 8);

struct EFI_IP4_CONFIG2_PROTOCOL {
  // DataSize has to match the type: one manual address is 8 bytes, and two DNS servers are 2 * 4 =
  // 8. EFI_NOT_READY means the change has started but is not finished, so wait for the
  // notification instead of treating it as a failure.
  EFI_STATUS(EFIAPI *SetData)(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType, UINTN DataSize,
                              VOID *Data);
  // DataSize is in bytes; EFI_BUFFER_TOO_SMALL reports the size needed.
  EFI_STATUS(EFIAPI *GetData)(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType, UINTN *DataSize,
                              VOID *Data);
  EFI_STATUS(EFIAPI *RegisterDataNotify)(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                         EFI_EVENT Event);
  // Takes the same DataType and Event pair as the registration. Do this before closing the event,
  // so that the protocol does not keep a stale one.
  EFI_STATUS(EFIAPI *UnregisterDataNotify)(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                           EFI_EVENT Event);
};
static_assert(offsetof(EFI_IP4_CONFIG2_PROTOCOL, GetData) == 8 &&
              offsetof(EFI_IP4_CONFIG2_PROTOCOL, UnregisterDataNotify) == 24 &&
              sizeof(EFI_IP4_CONFIG2_PROTOCOL) == 32);
