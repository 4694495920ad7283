// Managed Network protocol and its service binding: shared, filtered access to one network device.
#pragma once
#include "efi/protocol/service_binding.h"
#include "efi/protocol/simple_network.h"

// Lays out the tables and records through which several clients exchange raw frames over one
// network device. A client creates a child through the service binding, opens the managed network
// protocol on it and calls Configure before moving packets. Transmit and Receive each take a
// completion token and finish later by setting its Status and signalling its Event. A received
// packet stays lent to the client until RecycleEvent is signalled. The asserts pin the 64-bit
// layout that callers and drivers share.
#define EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID \
  EFI_GUID_INIT(0xf36ff770, 0xa7e1, 0x42cf, 0x9e, 0xd2, 0x56, 0xf0, 0xf2, 0x71, 0xf4, 0x4c)
inline constexpr EFI_GUID gEfiManagedNetworkServiceBindingProtocolGuid =
    EFI_MANAGED_NETWORK_SERVICE_BINDING_PROTOCOL_GUID;
#define EFI_MANAGED_NETWORK_PROTOCOL_GUID \
  EFI_GUID_INIT(0x7ab33a91, 0xace5, 0x4326, 0xb5, 0x72, 0xe7, 0xee, 0x33, 0xd3, 0x9f, 0x16)
inline constexpr EFI_GUID gEfiManagedNetworkProtocolGuid = EFI_MANAGED_NETWORK_PROTOCOL_GUID;

struct EFI_MANAGED_NETWORK_CONFIG_DATA {
  // Both timeouts count 100 ns units, and zero turns the timeout off: 10,000,000 is one second.
  UINT32 ReceivedQueueTimeoutValue;
  UINT32 TransmitQueueTimeoutValue;
  UINT16 ProtocolTypeFilter;  // 0: every type
  BOOLEAN EnableUnicastReceive;
  BOOLEAN EnableMulticastReceive;
  BOOLEAN EnableBroadcastReceive;
  BOOLEAN EnablePromiscuousReceive;
  BOOLEAN FlushQueuesOnReset;
  BOOLEAN EnableReceiveTimestamps;
  BOOLEAN DisableBackgroundPolling;
};
// The seven BOOLEANs fill offsets 10 to 16, so the data ends at 17 and is rounded up to 20 to keep
// the UINT32 members aligned in arrays.
static_assert(offsetof(EFI_MANAGED_NETWORK_CONFIG_DATA, ProtocolTypeFilter) == 8 &&
              offsetof(EFI_MANAGED_NETWORK_CONFIG_DATA, EnableUnicastReceive) == 10 &&
              offsetof(EFI_MANAGED_NETWORK_CONFIG_DATA, DisableBackgroundPolling) == 16 &&
              sizeof(EFI_MANAGED_NETWORK_CONFIG_DATA) == 20);

// Filled in by the driver for a finished Receive. The structure and the memory its pointers lead
// to belong to the driver, so copy out what is needed before signalling RecycleEvent.
struct EFI_MANAGED_NETWORK_RECEIVE_DATA {
  EFI_TIME Timestamp;
  EFI_EVENT RecycleEvent;  // signal it to give the buffer back
  // PacketLength covers the media header plus the data. A full Ethernet frame gives HeaderLength
  // 14, DataLength 1500 and PacketLength 1514, with AddressLength 6 for each address.
  UINT32 PacketLength;
  UINT32 HeaderLength;
  UINT32 AddressLength;
  UINT32 DataLength;
  BOOLEAN BroadcastFlag;
  BOOLEAN MulticastFlag;
  BOOLEAN PromiscuousFlag;
  UINT16 ProtocolType;
  VOID *DestinationAddress;
  VOID *SourceAddress;
  VOID *MediaHeader;
  VOID *PacketData;
};
// The three flags end at 43, one padding byte aligns ProtocolType at 44, and two more align the
// first address pointer at 48.
static_assert(offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, RecycleEvent) == 16 &&
              offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, PacketLength) == 24 &&
              offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, DataLength) == 36 &&
              offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, BroadcastFlag) == 40 &&
              offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, ProtocolType) == 44 &&
              offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, DestinationAddress) == 48 &&
              offsetof(EFI_MANAGED_NETWORK_RECEIVE_DATA, PacketData) == 72 &&
              sizeof(EFI_MANAGED_NETWORK_RECEIVE_DATA) == 80);

// One piece of an outgoing frame; the pieces are sent in table order as one packet, so header and
// payload need not be contiguous.
struct EFI_MANAGED_NETWORK_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};
static_assert(offsetof(EFI_MANAGED_NETWORK_FRAGMENT_DATA, FragmentBuffer) == 8 &&
              sizeof(EFI_MANAGED_NETWORK_FRAGMENT_DATA) == 16);

// A variable-length record whose last member is only the first of FragmentCount entries. For three
// fragments allocate 48 + 2 * 16 = 80 bytes, not sizeof alone.
struct EFI_MANAGED_NETWORK_TRANSMIT_DATA {
  EFI_MAC_ADDRESS *DestinationAddress;  // NULL: the first fragment holds the media header
  EFI_MAC_ADDRESS *SourceAddress;
  UINT16 ProtocolType;
  // Counts payload without the media header. When the caller supplies the header itself, the
  // fragment lengths add up to HeaderLength + DataLength.
  UINT32 DataLength;
  UINT16 HeaderLength;
  UINT16 FragmentCount;
  EFI_MANAGED_NETWORK_FRAGMENT_DATA FragmentTable[1];
};
static_assert(offsetof(EFI_MANAGED_NETWORK_TRANSMIT_DATA, ProtocolType) == 16 &&
              offsetof(EFI_MANAGED_NETWORK_TRANSMIT_DATA, DataLength) == 20 &&
              offsetof(EFI_MANAGED_NETWORK_TRANSMIT_DATA, HeaderLength) == 24 &&
              offsetof(EFI_MANAGED_NETWORK_TRANSMIT_DATA, FragmentCount) == 26 &&
              offsetof(EFI_MANAGED_NETWORK_TRANSMIT_DATA, FragmentTable) == 32 &&
              sizeof(EFI_MANAGED_NETWORK_TRANSMIT_DATA) == 48);

// The caller owns the token and must keep it, and the data it points to, alive until Event is
// signalled; Status is meaningful only from then on.
struct EFI_MANAGED_NETWORK_COMPLETION_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
  // Nothing in the token says which member is active; the call does. Receive stores RxData for the
  // caller to read, while Transmit reads the TxData the caller has set.
  union {
    EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData;
    EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData;
  } Packet;
};
static_assert(offsetof(EFI_MANAGED_NETWORK_COMPLETION_TOKEN, Status) == 8 &&
              offsetof(EFI_MANAGED_NETWORK_COMPLETION_TOKEN, Packet) == 16 &&
              sizeof(EFI_MANAGED_NETWORK_COMPLETION_TOKEN) == 24);

struct EFI_MANAGED_NETWORK_PROTOCOL {
  EFI_STATUS(EFIAPI *GetModeData)(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                                  EFI_SIMPLE_NETWORK_MODE *SnpModeData);
  // A NULL MnpConfigData resets this instance and stops its traffic; it does not ask for defaults.
  EFI_STATUS(EFIAPI *Configure)(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData);
  EFI_STATUS(EFIAPI *McastIpToMac)(EFI_MANAGED_NETWORK_PROTOCOL *This, BOOLEAN Ipv6Flag, EFI_IP_ADDRESS *IpAddress,
                                   EFI_MAC_ADDRESS *MacAddress);
  // Leaving with a NULL MacAddress drops every group this instance has joined.
  EFI_STATUS(EFIAPI *Groups)(EFI_MANAGED_NETWORK_PROTOCOL *This, BOOLEAN JoinFlag, EFI_MAC_ADDRESS *MacAddress);
  EFI_STATUS(EFIAPI *Transmit)(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Receive)(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token);
  // A NULL Token cancels all pending transmits and receives of this instance; otherwise pass the
  // same token pointer that was queued.
  EFI_STATUS(EFIAPI *Cancel)(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token);
  EFI_STATUS(EFIAPI *Poll)(EFI_MANAGED_NETWORK_PROTOCOL *This);
};
// Calls go through fixed slots of eight bytes, so members must not be reordered or inserted: Poll
// is slot 7, at 56.
static_assert(offsetof(EFI_MANAGED_NETWORK_PROTOCOL, Groups) == 24 &&
              offsetof(EFI_MANAGED_NETWORK_PROTOCOL, Transmit) == 32 && offsetof(EFI_MANAGED_NETWORK_PROTOCOL, Poll) == 56 &&
              sizeof(EFI_MANAGED_NETWORK_PROTOCOL) == 64);
