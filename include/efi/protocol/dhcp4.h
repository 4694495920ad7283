// DHCP4 protocol and its service binding, with the packet records it exchanges.
#pragma once
#include "efi/protocol/service_binding.h"

#define EFI_DHCP4_SERVICE_BINDING_PROTOCOL_GUID \
  EFI_GUID_INIT(0x9d9a39d8, 0xbd42, 0x4a73, 0xa4, 0xd5, 0x8e, 0xe9, 0x4b, 0xe1, 0x13, 0x80)
inline constexpr EFI_GUID gEfiDhcp4ServiceBindingProtocolGuid = EFI_DHCP4_SERVICE_BINDING_PROTOCOL_GUID;
#define EFI_DHCP4_PROTOCOL_GUID \
  EFI_GUID_INIT(0x8a219718, 0x4ef5, 0x4761, 0x91, 0xc8, 0xc0, 0xf0, 0x4b, 0xda, 0x9e, 0x56)
inline constexpr EFI_GUID gEfiDhcp4ProtocolGuid = EFI_DHCP4_PROTOCOL_GUID;

// Packets are in network byte order, byte-packed.
#pragma pack(push, 1)
struct EFI_DHCP4_PACKET_OPTION {
  UINT8 OpCode;
  UINT8 Length;
  UINT8 Data[1];
};

struct EFI_DHCP4_HEADER {
  UINT8 OpCode;
  UINT8 HwType;
  UINT8 HwAddrLen;
  UINT8 Hops;
  UINT32 Xid;
  UINT16 Seconds;
  UINT16 Reserved;
  EFI_IPv4_ADDRESS ClientAddr;
  EFI_IPv4_ADDRESS YourAddr;
  EFI_IPv4_ADDRESS ServerAddr;
  EFI_IPv4_ADDRESS GatewayAddr;
  UINT8 ClientHwAddr[16];
  CHAR8 ServerName[64];
  CHAR8 BootFileName[128];
};

struct EFI_DHCP4_PACKET {
  UINT32 Size;    // of the buffer from Dhcp4 on
  UINT32 Length;  // used part of it
  struct {
    EFI_DHCP4_HEADER Header;
    UINT32 Magik;
    UINT8 Option[1];
  } Dhcp4;
};
#pragma pack(pop)

static_assert(offsetof(EFI_DHCP4_PACKET_OPTION, Data) == 2);
static_assert(offsetof(EFI_DHCP4_HEADER, Xid) == 4 && offsetof(EFI_DHCP4_HEADER, ClientAddr) == 12 &&
              offsetof(EFI_DHCP4_HEADER, GatewayAddr) == 24 && offsetof(EFI_DHCP4_HEADER, ClientHwAddr) == 28 &&
              offsetof(EFI_DHCP4_HEADER, ServerName) == 44 && offsetof(EFI_DHCP4_HEADER, BootFileName) == 108 &&
              sizeof(EFI_DHCP4_HEADER) == 236);
static_assert(offsetof(EFI_DHCP4_PACKET, Dhcp4) == 8 && offsetof(EFI_DHCP4_PACKET, Dhcp4.Magik) == 244 &&
              offsetof(EFI_DHCP4_PACKET, Dhcp4.Option) == 248);

enum EFI_DHCP4_STATE : UINT32 {
  Dhcp4Stopped = 0x0,
  Dhcp4Init = 0x1,
  Dhcp4Selecting = 0x2,
  Dhcp4Requesting = 0x3,
  Dhcp4Bound = 0x4,
  Dhcp4Renewing = 0x5,
  Dhcp4Rebinding = 0x6,
  Dhcp4InitReboot = 0x7,
  Dhcp4Rebooting = 0x8
};

enum EFI_DHCP4_EVENT : UINT32 {
  Dhcp4SendDiscover = 0x01,
  Dhcp4RcvdOffer = 0x02,
  Dhcp4SelectOffer = 0x03,
  Dhcp4SendRequest = 0x04,
  Dhcp4RcvdAck = 0x05,
  Dhcp4RcvdNak = 0x06,
  Dhcp4SendDecline = 0x07,
  Dhcp4BoundCompleted = 0x08,
  Dhcp4EnterRenewing = 0x09,
  Dhcp4EnterRebinding = 0x0a,
  Dhcp4AddressLost = 0x0b,
  Dhcp4Fail = 0x0c
};

struct EFI_DHCP4_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_DHCP4_CALLBACK)(EFI_DHCP4_PROTOCOL *This, VOID *Context, EFI_DHCP4_STATE CurrentState,
                                               EFI_DHCP4_EVENT Dhcp4Event, EFI_DHCP4_PACKET *Packet,
                                               EFI_DHCP4_PACKET **NewPacket);

struct EFI_DHCP4_CONFIG_DATA {
  UINT32 DiscoverTryCount;
  UINT32 *DiscoverTimeout;  // seconds, DiscoverTryCount entries
  UINT32 RequestTryCount;
  UINT32 *RequestTimeout;
  EFI_IPv4_ADDRESS ClientAddress;
  EFI_DHCP4_CALLBACK Dhcp4Callback;
  VOID *CallbackContext;
  UINT32 OptionCount;
  EFI_DHCP4_PACKET_OPTION **OptionList;
};
static_assert(offsetof(EFI_DHCP4_CONFIG_DATA, DiscoverTimeout) == 8 &&
              offsetof(EFI_DHCP4_CONFIG_DATA, RequestTryCount) == 16 &&
              offsetof(EFI_DHCP4_CONFIG_DATA, ClientAddress) == 32 &&
              offsetof(EFI_DHCP4_CONFIG_DATA, Dhcp4Callback) == 40 && offsetof(EFI_DHCP4_CONFIG_DATA, OptionCount) == 56 &&
              offsetof(EFI_DHCP4_CONFIG_DATA, OptionList) == 64 && sizeof(EFI_DHCP4_CONFIG_DATA) == 72);

struct EFI_DHCP4_MODE_DATA {
  EFI_DHCP4_STATE State;
  EFI_DHCP4_CONFIG_DATA ConfigData;
  EFI_IPv4_ADDRESS ClientAddress;
  EFI_MAC_ADDRESS ClientMacAddress;
  EFI_IPv4_ADDRESS ServerAddress;
  EFI_IPv4_ADDRESS RouterAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT32 LeaseTime;
  EFI_DHCP4_PACKET *ReplyPacket;
};
static_assert(offsetof(EFI_DHCP4_MODE_DATA, ConfigData) == 8 && offsetof(EFI_DHCP4_MODE_DATA, ClientAddress) == 80 &&
              offsetof(EFI_DHCP4_MODE_DATA, ClientMacAddress) == 84 &&
              offsetof(EFI_DHCP4_MODE_DATA, ServerAddress) == 116 &&
              offsetof(EFI_DHCP4_MODE_DATA, SubnetMask) == 124 && offsetof(EFI_DHCP4_MODE_DATA, LeaseTime) == 128 &&
              offsetof(EFI_DHCP4_MODE_DATA, ReplyPacket) == 136 && sizeof(EFI_DHCP4_MODE_DATA) == 144);

struct EFI_DHCP4_LISTEN_POINT {
  EFI_IPv4_ADDRESS ListenAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT16 ListenPort;
};
static_assert(offsetof(EFI_DHCP4_LISTEN_POINT, ListenPort) == 8 && sizeof(EFI_DHCP4_LISTEN_POINT) == 10);

struct EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN {
  EFI_STATUS Status;
  EFI_EVENT CompletionEvent;
  EFI_IPv4_ADDRESS RemoteAddress;
  UINT16 RemotePort;
  EFI_IPv4_ADDRESS GatewayAddress;
  UINT32 ListenPointCount;
  EFI_DHCP4_LISTEN_POINT *ListenPoints;
  UINT32 TimeoutValue;
  EFI_DHCP4_PACKET *Packet;
  UINT32 ResponseCount;
  EFI_DHCP4_PACKET *ResponseList;
};
static_assert(offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, RemoteAddress) == 16 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, RemotePort) == 20 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, GatewayAddress) == 22 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, ListenPointCount) == 28 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, ListenPoints) == 32 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, TimeoutValue) == 40 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, Packet) == 48 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, ResponseCount) == 56 &&
              offsetof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN, ResponseList) == 64 &&
              sizeof(EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN) == 72);

struct EFI_DHCP4_PROTOCOL {
  EFI_STATUS(EFIAPI *GetModeData)(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_MODE_DATA *Dhcp4ModeData);
  EFI_STATUS(EFIAPI *Configure)(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_CONFIG_DATA *Dhcp4CfgData);
  EFI_STATUS(EFIAPI *Start)(EFI_DHCP4_PROTOCOL *This, EFI_EVENT CompletionEvent);
  EFI_STATUS(EFIAPI *RenewRebind)(EFI_DHCP4_PROTOCOL *This, BOOLEAN RebindRequest, EFI_EVENT CompletionEvent);
  EFI_STATUS(EFIAPI *Release)(EFI_DHCP4_PROTOCOL *This);
  EFI_STATUS(EFIAPI *Stop)(EFI_DHCP4_PROTOCOL *This);
  EFI_STATUS(EFIAPI *Build)(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_PACKET *SeedPacket, UINT32 DeleteCount,
                            UINT8 *DeleteList, UINT32 AppendCount, EFI_DHCP4_PACKET_OPTION *AppendList[],
                            EFI_DHCP4_PACKET **NewPacket);
  EFI_STATUS(EFIAPI *TransmitReceive)(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN *Token);
  // The options point into Packet.
  EFI_STATUS(EFIAPI *Parse)(EFI_DHCP4_PROTOCOL *This, EFI_DHCP4_PACKET *Packet, UINT32 *OptionCount,
                            EFI_DHCP4_PACKET_OPTION *PacketOptionList[]);
};
static_assert(offsetof(EFI_DHCP4_PROTOCOL, Start) == 16 && offsetof(EFI_DHCP4_PROTOCOL, Build) == 48 &&
              offsetof(EFI_DHCP4_PROTOCOL, Parse) == 64 && sizeof(EFI_DHCP4_PROTOCOL) == 72);
