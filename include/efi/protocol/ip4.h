// IPv4 protocol and its service binding.
#pragma once
#include "efi/protocol/managed_network.h"

#define EFI_IP4_SERVICE_BINDING_PROTOCOL_GUID \
  EFI_GUID_INIT(0xc51711e7, 0xb4bf, 0x404a, 0xbf, 0xb8, 0x0a, 0x04, 0x8e, 0xf1, 0xff, 0xe4)
inline constexpr EFI_GUID gEfiIp4ServiceBindingProtocolGuid = EFI_IP4_SERVICE_BINDING_PROTOCOL_GUID;
#define EFI_IP4_PROTOCOL_GUID \
  EFI_GUID_INIT(0x41d94cd2, 0x35b6, 0x455a, 0x82, 0x58, 0xd4, 0xe5, 0x13, 0x34, 0xaa, 0xdd)
inline constexpr EFI_GUID gEfiIp4ProtocolGuid = EFI_IP4_PROTOCOL_GUID;

struct EFI_IP4_CONFIG_DATA {
  UINT8 DefaultProtocol;
  BOOLEAN AcceptAnyProtocol;
  BOOLEAN AcceptIcmpErrors;
  BOOLEAN AcceptBroadcast;
  BOOLEAN AcceptPromiscuous;
  BOOLEAN UseDefaultAddress;
  EFI_IPv4_ADDRESS StationAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT8 TypeOfService;
  UINT8 TimeToLive;
  BOOLEAN DoNotFragment;
  BOOLEAN RawData;
  UINT32 ReceiveTimeout;
  UINT32 TransmitTimeout;
};
static_assert(offsetof(EFI_IP4_CONFIG_DATA, UseDefaultAddress) == 5 && offsetof(EFI_IP4_CONFIG_DATA, StationAddress) == 6 &&
              offsetof(EFI_IP4_CONFIG_DATA, SubnetMask) == 10 && offsetof(EFI_IP4_CONFIG_DATA, TypeOfService) == 14 &&
              offsetof(EFI_IP4_CONFIG_DATA, RawData) == 17 && offsetof(EFI_IP4_CONFIG_DATA, ReceiveTimeout) == 20 &&
              offsetof(EFI_IP4_CONFIG_DATA, TransmitTimeout) == 24 && sizeof(EFI_IP4_CONFIG_DATA) == 28);

struct EFI_IP4_ROUTE_TABLE {
  EFI_IPv4_ADDRESS SubnetAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  EFI_IPv4_ADDRESS GatewayAddress;
};
static_assert(sizeof(EFI_IP4_ROUTE_TABLE) == 12 && offsetof(EFI_IP4_ROUTE_TABLE, GatewayAddress) == 8);

struct EFI_IP4_ICMP_TYPE {
  UINT8 Type;
  UINT8 Code;
};
static_assert(sizeof(EFI_IP4_ICMP_TYPE) == 2);

struct EFI_IP4_MODE_DATA {
  BOOLEAN IsStarted;
  UINT32 MaxPacketSize;
  EFI_IP4_CONFIG_DATA ConfigData;
  BOOLEAN IsConfigured;
  UINT32 GroupCount;
  EFI_IPv4_ADDRESS *GroupTable;
  UINT32 RouteCount;
  EFI_IP4_ROUTE_TABLE *RouteTable;
  UINT32 IcmpTypeCount;
  EFI_IP4_ICMP_TYPE *IcmpTypeList;
};
static_assert(offsetof(EFI_IP4_MODE_DATA, MaxPacketSize) == 4 && offsetof(EFI_IP4_MODE_DATA, ConfigData) == 8 &&
              offsetof(EFI_IP4_MODE_DATA, IsConfigured) == 36 && offsetof(EFI_IP4_MODE_DATA, GroupCount) == 40 &&
              offsetof(EFI_IP4_MODE_DATA, GroupTable) == 48 && offsetof(EFI_IP4_MODE_DATA, RouteCount) == 56 &&
              offsetof(EFI_IP4_MODE_DATA, RouteTable) == 64 && offsetof(EFI_IP4_MODE_DATA, IcmpTypeCount) == 72 &&
              offsetof(EFI_IP4_MODE_DATA, IcmpTypeList) == 80 && sizeof(EFI_IP4_MODE_DATA) == 88);

// The IPv4 header as on the wire (multi-byte fields in network byte order).
#pragma pack(push, 1)
struct EFI_IP4_HEADER {
  UINT8 HeaderLength : 4;  // in 32-bit words
  UINT8 Version : 4;
  UINT8 TypeOfService;
  UINT16 TotalLength;
  UINT16 Identification;
  UINT16 Fragmentation;
  UINT8 TimeToLive;
  UINT8 Protocol;
  UINT16 Checksum;
  EFI_IPv4_ADDRESS SourceAddress;
  EFI_IPv4_ADDRESS DestinationAddress;
};
#pragma pack(pop)
static_assert(offsetof(EFI_IP4_HEADER, TotalLength) == 2 && offsetof(EFI_IP4_HEADER, TimeToLive) == 8 &&
              offsetof(EFI_IP4_HEADER, Checksum) == 10 && offsetof(EFI_IP4_HEADER, SourceAddress) == 12 &&
              offsetof(EFI_IP4_HEADER, DestinationAddress) == 16 && sizeof(EFI_IP4_HEADER) == 20);

struct EFI_IP4_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};
static_assert(offsetof(EFI_IP4_FRAGMENT_DATA, FragmentBuffer) == 8 && sizeof(EFI_IP4_FRAGMENT_DATA) == 16);

struct EFI_IP4_RECEIVE_DATA {
  EFI_TIME TimeStamp;
  EFI_EVENT RecycleSignal;  // signal it to give the buffers back
  UINT32 HeaderLength;
  EFI_IP4_HEADER *Header;
  UINT32 OptionsLength;
  VOID *Options;
  UINT32 DataLength;
  UINT32 FragmentCount;
  EFI_IP4_FRAGMENT_DATA FragmentTable[1];
};
static_assert(offsetof(EFI_IP4_RECEIVE_DATA, RecycleSignal) == 16 && offsetof(EFI_IP4_RECEIVE_DATA, HeaderLength) == 24 &&
              offsetof(EFI_IP4_RECEIVE_DATA, Header) == 32 && offsetof(EFI_IP4_RECEIVE_DATA, OptionsLength) == 40 &&
              offsetof(EFI_IP4_RECEIVE_DATA, Options) == 48 && offsetof(EFI_IP4_RECEIVE_DATA, DataLength) == 56 &&
              offsetof(EFI_IP4_RECEIVE_DATA, FragmentCount) == 60 &&
              offsetof(EFI_IP4_RECEIVE_DATA, FragmentTable) == 64 && sizeof(EFI_IP4_RECEIVE_DATA) == 80);

struct EFI_IP4_OVERRIDE_DATA {
  EFI_IPv4_ADDRESS SourceAddress;
  EFI_IPv4_ADDRESS GatewayAddress;
  UINT8 Protocol;
  UINT8 TypeOfService;
  UINT8 TimeToLive;
  BOOLEAN DoNotFragment;
};
static_assert(offsetof(EFI_IP4_OVERRIDE_DATA, Protocol) == 8 && offsetof(EFI_IP4_OVERRIDE_DATA, DoNotFragment) == 11 &&
              sizeof(EFI_IP4_OVERRIDE_DATA) == 12);

struct EFI_IP4_TRANSMIT_DATA {
  EFI_IPv4_ADDRESS DestinationAddress;
  EFI_IP4_OVERRIDE_DATA *OverrideData;
  UINT32 OptionsLength;
  VOID *OptionsBuffer;
  UINT32 TotalDataLength;
  UINT32 FragmentCount;
  EFI_IP4_FRAGMENT_DATA FragmentTable[1];
};
static_assert(offsetof(EFI_IP4_TRANSMIT_DATA, OverrideData) == 8 &&
              offsetof(EFI_IP4_TRANSMIT_DATA, OptionsLength) == 16 &&
              offsetof(EFI_IP4_TRANSMIT_DATA, OptionsBuffer) == 24 &&
              offsetof(EFI_IP4_TRANSMIT_DATA, TotalDataLength) == 32 &&
              offsetof(EFI_IP4_TRANSMIT_DATA, FragmentCount) == 36 &&
              offsetof(EFI_IP4_TRANSMIT_DATA, FragmentTable) == 40 && sizeof(EFI_IP4_TRANSMIT_DATA) == 56);

struct EFI_IP4_COMPLETION_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
  union {
    EFI_IP4_RECEIVE_DATA *RxData;
    EFI_IP4_TRANSMIT_DATA *TxData;
  } Packet;
};
static_assert(offsetof(EFI_IP4_COMPLETION_TOKEN, Status) == 8 && offsetof(EFI_IP4_COMPLETION_TOKEN, Packet) == 16 &&
              sizeof(EFI_IP4_COMPLETION_TOKEN) == 24);

struct EFI_IP4_PROTOCOL {
  EFI_STATUS(EFIAPI *GetModeData)(EFI_IP4_PROTOCOL *This, EFI_IP4_MODE_DATA *Ip4ModeData,
                                  EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                                  EFI_SIMPLE_NETWORK_MODE *SnpModeData);
  EFI_STATUS(EFIAPI *Configure)(EFI_IP4_PROTOCOL *This, EFI_IP4_CONFIG_DATA *IpConfigData);
  EFI_STATUS(EFIAPI *Groups)(EFI_IP4_PROTOCOL *This, BOOLEAN JoinFlag, EFI_IPv4_ADDRESS *GroupAddress);
  EFI_STATUS(EFIAPI *Routes)(EFI_IP4_PROTOCOL *This, BOOLEAN DeleteRoute, EFI_IPv4_ADDRESS *SubnetAddress,
                             EFI_IPv4_ADDRESS *SubnetMask, EFI_IPv4_ADDRESS *GatewayAddress);
  EFI_STATUS(EFIAPI *Transmit)(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Receive)(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Cancel)(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Poll)(EFI_IP4_PROTOCOL *This);
};
static_assert(offsetof(EFI_IP4_PROTOCOL, Routes) == 24 && offsetof(EFI_IP4_PROTOCOL, Transmit) == 32 &&
              offsetof(EFI_IP4_PROTOCOL, Poll) == 56 && sizeof(EFI_IP4_PROTOCOL) == 64);
