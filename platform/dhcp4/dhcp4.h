// DHCP4 over Managed Network: the records the driver's parts share.
//
// One Dhcp4Service per controller with a Managed Network service binding. It owns an MNP
// child that sends and receives the client's UDP datagrams (IPv4 and UDP headers made
// here, since no IPv4 stack may exist yet) and runs at most one DHCP process, on behalf
// of the child that configured it. Every child may read the mode and run its own
// TransmitReceive exchanges.
#pragma once
#include "base/list.h"
#include "dhcp4_options.h"
#include "efi/protocol/managed_network.h"

namespace dhcp4 {

constexpr UINT32 kServiceSignature = 0x53434844;   // "DHCS"
constexpr UINT32 kInstanceSignature = 0x49434844;  // "DHCI"
constexpr UINT16 kServerPort = 67;
constexpr UINT16 kClientPort = 68;
constexpr UINT64 kTick = 1000000;        // the service timer: 100 ms in 100 ns units
constexpr UINT64 kSecond = 10000000;
constexpr UINT32 kDefaultTries = 4;
constexpr UINT32 kDefaultTimeouts[kDefaultTries] = {4, 8, 16, 32};  // seconds, RFC 2131 backoff
constexpr UINT32 kMinimumMessage = 300;  // BOOTP's size, which some relays insist on
constexpr UINT32 kMaxResponses = 64;     // per TransmitReceive

struct Dhcp4Service;

// One TransmitReceive in flight.
struct Exchange {
  LIST_ENTRY Link;
  struct Dhcp4Instance *Instance;
  EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN *Token;
  UINT32 Xid;
  UINT64 Deadline;
  UINT32 ListenCount;
  EFI_DHCP4_LISTEN_POINT *Listen;  // copy; ListenCount entries, at least one
  LIST_ENTRY Responses;            // Response
  UINT32 ResponseCount;
  UINTN ResponseBytes;
  BOOLEAN Done;
};

struct Response {
  LIST_ENTRY Link;
  UINT32 Length;  // of the message
  UINT8 Message[1];
};

struct Dhcp4Instance {
  UINT32 Signature;
  LIST_ENTRY Link;
  Dhcp4Service *Service;
  EFI_HANDLE Handle;
  EFI_DHCP4_PROTOCOL Protocol;
  BOOLEAN Destroying;
  LIST_ENTRY Exchanges;  // Exchange
};

// What a running process is doing and what it waits for.
enum class Phase : UINT8 { Idle, Discovering, Requesting, Rebooting, Bound, Renewing, Rebinding };

struct Dhcp4Service {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_HANDLE MnpChild;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  LIST_ENTRY Instances;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN RxToken;
  BOOLEAN Receiving;
  BOOLEAN Stopping;
  EFI_EVENT Timer;
  UINT64 Clock;
  EFI_MAC_ADDRESS Mac;
  UINT32 HwLength;
  UINT32 MaxMessage;  // the largest DHCP message that fits a frame

  // The configuration, copied, of the child that owns the process (null: none).
  Dhcp4Instance *Owner;
  EFI_DHCP4_CONFIG_DATA Config;
  UINT32 *DiscoverTimeouts;
  UINT32 *RequestTimeouts;
  EFI_DHCP4_PACKET_OPTION **Options;  // pointers into OptionBytes
  UINT8 *OptionBytes;
  UINT32 Generation;  // moves on with every Stop and Configure, so callbacks can tell

  EFI_DHCP4_STATE State;
  Phase Phase;
  UINT32 Xid;
  UINT64 ProcessStart;
  UINT32 TryIndex;
  UINT64 Retransmit;  // service clock of the next retransmission or give-up
  EFI_DHCP4_PACKET *Sent;   // what is retransmitted
  EFI_DHCP4_PACKET *Offer;  // the selected offer
  EFI_DHCP4_PACKET *Reply;  // the ACK of the lease
  EFI_IPv4_ADDRESS ClientAddress;
  EFI_IPv4_ADDRESS ServerAddress;
  EFI_IPv4_ADDRESS RouterAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  EFI_MAC_ADDRESS ServerMac;  // where renewals go
  UINT32 LeaseTime;
  UINT64 LeaseStart;
  UINT64 RenewAt, RebindAt, ExpireAt;  // 0: never
  // Who waits for the process: an event to signal, or a blocked caller.
  EFI_EVENT CompletionEvent;
  BOOLEAN Waiting;
  EFI_STATUS Result;
};

inline Dhcp4Instance *InstanceFromProtocol(EFI_DHCP4_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &Dhcp4Instance::Protocol);
}
inline Dhcp4Service *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &Dhcp4Service::ServiceBinding);
}

// Datagrams over the MNP child (dhcp4_wire.cpp).
EFI_STATUS SendDatagram(Dhcp4Service *Service, const EFI_IPv4_ADDRESS &Source, const EFI_IPv4_ADDRESS &Destination,
                        const EFI_MAC_ADDRESS *DestinationMac, UINT16 SourcePort, UINT16 DestinationPort,
                        const VOID *Payload, UINT32 Length);
// Checks the frame's IPv4 and UDP headers; the UDP payload and ports when they hold.
BOOLEAN ReadDatagram(const UINT8 *Packet, UINT32 Length, EFI_IPv4_ADDRESS *Destination, UINT16 *DestinationPort,
                     const UINT8 **Payload, UINT32 *PayloadLength);
VOID QueueReceive(Dhcp4Service *Service);
// A pool packet of Size message bytes, Length 0.
EFI_DHCP4_PACKET *NewPacket(UINT32 Size);
EFI_DHCP4_PACKET *CopyPacket(const EFI_DHCP4_PACKET *Packet);
inline const UINT8 *MessageOf(const EFI_DHCP4_PACKET *Packet) { return reinterpret_cast<const UINT8 *>(&Packet->Dhcp4); }

// The DHCP process (dhcp4_client.cpp).
EFI_STATUS StartProcess(Dhcp4Service *Service, EFI_EVENT CompletionEvent);
EFI_STATUS RenewProcess(Dhcp4Service *Service, BOOLEAN Rebind, EFI_EVENT CompletionEvent);
EFI_STATUS ReleaseLease(Dhcp4Service *Service);
// Ends the process and forgets the lease; Stopped after.
VOID StopProcess(Dhcp4Service *Service);
VOID ProcessMessage(Dhcp4Service *Service, const UINT8 *Message, UINT32 Length, const EFI_MAC_ADDRESS &From);
VOID ProcessTick(Dhcp4Service *Service);
// Blocks (polling the network) until the process no longer has a waiting caller.
VOID WaitForProcess(Dhcp4Service *Service);

// TransmitReceive (dhcp4_protocol.cpp).
VOID DeliverToExchanges(Dhcp4Service *Service, const EFI_IPv4_ADDRESS &Destination, UINT16 Port,
                        const UINT8 *Message, UINT32 Length);
VOID AgeExchanges(Dhcp4Service *Service);
VOID InitInstanceProtocol(Dhcp4Instance *Instance);
VOID InitServiceBinding(Dhcp4Service *Service);
EFI_STATUS DestroyAllChildren(Dhcp4Service *Service);
VOID ForgetConfig(Dhcp4Service *Service);

}  // namespace dhcp4
