// UDPv4 protocol and its service binding.
#pragma once
#include "efi/protocol/ip4.h"

// Declares the binary interface for sending and receiving UDP datagrams over IPv4. The service
// binding GUID finds the driver that creates instances, and the protocol GUID names the instance
// itself. An instance is configured first, then given completion tokens. Each token carries an
// event, a status and a pointer to receive or transmit data, whose fragment table describes the
// payload. The assertions pin the layouts shared with the firmware.
#define EFI_UDP4_SERVICE_BINDING_PROTOCOL_GUID \
  EFI_GUID_INIT(0x83f01464, 0x99bd, 0x45e5, 0xb3, 0x83, 0xaf, 0x63, 0x05, 0xd8, 0xe9, 0xe6)
inline constexpr EFI_GUID gEfiUdp4ServiceBindingProtocolGuid = EFI_UDP4_SERVICE_BINDING_PROTOCOL_GUID;
#define EFI_UDP4_PROTOCOL_GUID \
  EFI_GUID_INIT(0x3ad9df29, 0x4501, 0x478d, 0xb1, 0xf8, 0x7f, 0x7f, 0xe7, 0x0e, 0x50, 0xf3)
inline constexpr EFI_GUID gEfiUdp4ProtocolGuid = EFI_UDP4_PROTOCOL_GUID;

// The address type is a byte array with alignment 1, so DestinationAddress follows SourcePort
// directly at offset 6 and the struct has no padding.
struct EFI_UDP4_SESSION_DATA {
  EFI_IPv4_ADDRESS SourceAddress;
  UINT16 SourcePort;
  EFI_IPv4_ADDRESS DestinationAddress;
  UINT16 DestinationPort;
};
static_assert(offsetof(EFI_UDP4_SESSION_DATA, SourcePort) == 4 &&
              offsetof(EFI_UDP4_SESSION_DATA, DestinationAddress) == 6 &&
              offsetof(EFI_UDP4_SESSION_DATA, DestinationPort) == 10 && sizeof(EFI_UDP4_SESSION_DATA) == 12);

// Field order fixes the layout: StationAddress sits unaligned at 17, SubnetMask ends at 25, and
// one padding byte puts StationPort at 26. Two tail bytes round the size up from 34 to 36.
struct EFI_UDP4_CONFIG_DATA {
  BOOLEAN AcceptBroadcast;
  BOOLEAN AcceptPromiscuous;
  BOOLEAN AcceptAnyPort;
  BOOLEAN AllowDuplicatePort;
  UINT8 TypeOfService;
  UINT8 TimeToLive;
  BOOLEAN DoNotFragment;
  UINT32 ReceiveTimeout;  // microseconds; 0: none
  UINT32 TransmitTimeout;
  // When TRUE, the station address and mask come from the IPv4 driver's default configuration, and
  // the two fields below are ignored.
  BOOLEAN UseDefaultAddress;
  EFI_IPv4_ADDRESS StationAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT16 StationPort;  // 0: any free port
  EFI_IPv4_ADDRESS RemoteAddress;  // 0.0.0.0: any
  UINT16 RemotePort;               // 0: any
};
static_assert(offsetof(EFI_UDP4_CONFIG_DATA, TypeOfService) == 4 && offsetof(EFI_UDP4_CONFIG_DATA, DoNotFragment) == 6 &&
              offsetof(EFI_UDP4_CONFIG_DATA, ReceiveTimeout) == 8 &&
              offsetof(EFI_UDP4_CONFIG_DATA, TransmitTimeout) == 12 &&
              offsetof(EFI_UDP4_CONFIG_DATA, UseDefaultAddress) == 16 &&
              offsetof(EFI_UDP4_CONFIG_DATA, StationAddress) == 17 && offsetof(EFI_UDP4_CONFIG_DATA, SubnetMask) == 21 &&
              offsetof(EFI_UDP4_CONFIG_DATA, StationPort) == 26 && offsetof(EFI_UDP4_CONFIG_DATA, RemoteAddress) == 28 &&
              offsetof(EFI_UDP4_CONFIG_DATA, RemotePort) == 32 && sizeof(EFI_UDP4_CONFIG_DATA) == 36);

// Four padding bytes follow the length so that the pointer is 8-byte aligned.
struct EFI_UDP4_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};
static_assert(offsetof(EFI_UDP4_FRAGMENT_DATA, FragmentBuffer) == 8 && sizeof(EFI_UDP4_FRAGMENT_DATA) == 16);

// Variable-length: FragmentTable really has FragmentCount entries, so sizeof covers just one.
// Three fragments take 48 + 3 * 16 = 96 bytes.
struct EFI_UDP4_RECEIVE_DATA {
  EFI_TIME TimeStamp;
  EFI_EVENT RecycleSignal;  // signal it to give the buffers back
  EFI_UDP4_SESSION_DATA UdpSession;
  UINT32 DataLength;
  UINT32 FragmentCount;
  EFI_UDP4_FRAGMENT_DATA FragmentTable[1];
};
static_assert(offsetof(EFI_UDP4_RECEIVE_DATA, RecycleSignal) == 16 && offsetof(EFI_UDP4_RECEIVE_DATA, UdpSession) == 24 &&
              offsetof(EFI_UDP4_RECEIVE_DATA, DataLength) == 36 && offsetof(EFI_UDP4_RECEIVE_DATA, FragmentCount) == 40 &&
              offsetof(EFI_UDP4_RECEIVE_DATA, FragmentTable) == 48 && sizeof(EFI_UDP4_RECEIVE_DATA) == 64);

// The caller sizes this for its fragments: two need 24 + 2 * 16 = 56 bytes. DataLength must equal
// the sum of the fragment lengths.
struct EFI_UDP4_TRANSMIT_DATA {
  EFI_UDP4_SESSION_DATA *UdpSessionData;  // NULL: the configured remote end
  EFI_IPv4_ADDRESS *GatewayAddress;       // NULL: by the route table
  UINT32 DataLength;
  UINT32 FragmentCount;
  EFI_UDP4_FRAGMENT_DATA FragmentTable[1];
};
static_assert(offsetof(EFI_UDP4_TRANSMIT_DATA, GatewayAddress) == 8 && offsetof(EFI_UDP4_TRANSMIT_DATA, DataLength) == 16 &&
              offsetof(EFI_UDP4_TRANSMIT_DATA, FragmentCount) == 20 &&
              offsetof(EFI_UDP4_TRANSMIT_DATA, FragmentTable) == 24 && sizeof(EFI_UDP4_TRANSMIT_DATA) == 40);

// The token and what it points to must stay in place until Event is signalled; Status is
// meaningful only then.
struct EFI_UDP4_COMPLETION_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
  union {
    // Filled in by the driver on a completed receive; it remains the driver's memory until
    // RecycleSignal is signalled.
    EFI_UDP4_RECEIVE_DATA *RxData;
    EFI_UDP4_TRANSMIT_DATA *TxData;
  } Packet;
};
static_assert(offsetof(EFI_UDP4_COMPLETION_TOKEN, Status) == 8 && offsetof(EFI_UDP4_COMPLETION_TOKEN, Packet) == 16 &&
              sizeof(EFI_UDP4_COMPLETION_TOKEN) == 24);

struct EFI_UDP4_PROTOCOL {
  EFI_STATUS(EFIAPI *GetModeData)(EFI_UDP4_PROTOCOL *This, EFI_UDP4_CONFIG_DATA *Udp4ConfigData,
                                  EFI_IP4_MODE_DATA *Ip4ModeData, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                                  EFI_SIMPLE_NETWORK_MODE *SnpModeData);
  // A NULL UdpConfigData resets the instance, which drops its pending tokens.
  EFI_STATUS(EFIAPI *Configure)(EFI_UDP4_PROTOCOL *This, EFI_UDP4_CONFIG_DATA *UdpConfigData);
  EFI_STATUS(EFIAPI *Groups)(EFI_UDP4_PROTOCOL *This, BOOLEAN JoinFlag, EFI_IPv4_ADDRESS *MulticastAddress);
  EFI_STATUS(EFIAPI *Routes)(EFI_UDP4_PROTOCOL *This, BOOLEAN DeleteRoute, EFI_IPv4_ADDRESS *SubnetAddress,
                             EFI_IPv4_ADDRESS *SubnetMask, EFI_IPv4_ADDRESS *GatewayAddress);
  EFI_STATUS(EFIAPI *Transmit)(EFI_UDP4_PROTOCOL *This, EFI_UDP4_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Receive)(EFI_UDP4_PROTOCOL *This, EFI_UDP4_COMPLETION_TOKEN *Token);
  // A NULL Token cancels all pending transmits and receives of this instance.
  EFI_STATUS(EFIAPI *Cancel)(EFI_UDP4_PROTOCOL *This, EFI_UDP4_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Poll)(EFI_UDP4_PROTOCOL *This);
};
static_assert(offsetof(EFI_UDP4_PROTOCOL, Routes) == 24 && offsetof(EFI_UDP4_PROTOCOL, Transmit) == 32 &&
              offsetof(EFI_UDP4_PROTOCOL, Poll) == 56 && sizeof(EFI_UDP4_PROTOCOL) == 64);
