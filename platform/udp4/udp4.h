// UDP4 over IPv4: the records the driver's parts share.
//
// One Udp4Service per controller with an IPv4 service binding; it carries the UDP4
// service binding. Each child it makes is a Udp4Instance with an IPv4 child of its own,
// configured for protocol 17 with the instance's addresses, so IPv4 does the routing,
// fragmentation and reassembly and the instance matches ports.
#pragma once
#include "base/list.h"
#include "efi/protocol/udp4.h"

namespace udp4 {

constexpr UINT32 kServiceSignature = 0x53504455;   // "UDPS"
constexpr UINT32 kInstanceSignature = 0x49504455;  // "UDPI"
constexpr UINT8 kUdpProtocol = 17;
constexpr UINT32 kHeaderLength = 8;
constexpr UINT32 kMaxPayload = 65535 - 20 - kHeaderLength;
constexpr UINTN kQueueLimit = 128;      // datagrams waiting for a receive token
constexpr UINT64 kTick = 1000000;       // the service timer: 100 ms in 100 ns units
constexpr UINT16 kFirstEphemeralPort = 49152;

struct Udp4Service;

// A datagram copied for one instance, with the receive data that points into it.
struct RxWrap {
  LIST_ENTRY Link;
  struct Udp4Instance *Instance;
  EFI_UDP4_RECEIVE_DATA RxData;
  UINT64 Deadline;  // service clock; 0: no timeout
  UINT8 Data[1];
};

struct TokenEntry {
  LIST_ENTRY Link;
  EFI_UDP4_COMPLETION_TOKEN *Token;
};

// A datagram handed to IPv4, with the header it puts in front of the caller's data.
struct TxRecord {
  LIST_ENTRY Link;
  struct Udp4Instance *Instance;
  EFI_UDP4_COMPLETION_TOKEN *Token;
  EFI_IP4_COMPLETION_TOKEN IpToken;
  EFI_IP4_OVERRIDE_DATA Override;
  UINT8 Header[kHeaderLength];
  EFI_IP4_TRANSMIT_DATA IpData;  // last: its fragment table grows
};

struct Udp4Instance {
  UINT32 Signature;
  LIST_ENTRY Link;
  Udp4Service *Service;
  EFI_HANDLE Handle;
  EFI_UDP4_PROTOCOL Protocol;
  BOOLEAN Configured;
  BOOLEAN Destroying;
  EFI_UDP4_CONFIG_DATA Config;  // StationPort holds the port in use
  EFI_HANDLE IpChild;
  EFI_IP4_PROTOCOL *Ip;
  EFI_IP4_COMPLETION_TOKEN IpRx;
  BOOLEAN Receiving;
  LIST_ENTRY RxTokens;   // TokenEntry
  LIST_ENTRY RxQueue;    // RxWrap
  UINTN Queued;
  LIST_ENTRY Delivered;  // RxWrap the caller holds, until it signals the recycle event
  LIST_ENTRY Sending;    // TxRecord
  EFI_STATUS IcmpError;  // reported to the next receive; EFI_SUCCESS: none
};

struct Udp4Service {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  LIST_ENTRY Instances;
  EFI_EVENT Timer;
  UINT64 Clock;
  UINT16 NextPort;
};

inline Udp4Instance *InstanceFromProtocol(EFI_UDP4_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &Udp4Instance::Protocol);
}
inline Udp4Service *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &Udp4Service::ServiceBinding);
}

// Datagrams in and out (udp4_io.cpp).
VOID QueueIpReceive(Udp4Instance *Instance);
EFI_STATUS SendDatagram(Udp4Instance *Instance, EFI_UDP4_COMPLETION_TOKEN *Token);
// Hands queued datagrams (or a pending ICMP error) to waiting receive tokens.
VOID DeliverQueued(Udp4Instance *Instance);
VOID DropExpired(Udp4Instance *Instance, UINT64 Clock);
VOID FreeRxWrap(RxWrap *Wrap);
// Reads a datagram from IPv4 (UDP header first) for the instance; FALSE when it is not
// for it. Exposed for the fuzz target.
BOOLEAN AcceptDatagram(Udp4Instance *Instance, const EFI_IP4_HEADER *Header, const UINT8 *Datagram, UINT32 Length);
// The status an ICMP error message about one of the instance's datagrams stands for, or
// EFI_SUCCESS when the message is not such an error.
EFI_STATUS IcmpErrorStatus(const Udp4Instance *Instance, const UINT8 *Message, UINT32 Length);

// The members and the service binding (udp4_protocol.cpp).
VOID InitInstanceProtocol(Udp4Instance *Instance);
VOID InitServiceBinding(Udp4Service *Service);
EFI_STATUS DestroyAllChildren(Udp4Service *Service);
// Aborts the instance's tokens and drops its queue; not configured after.
VOID ResetInstance(Udp4Instance *Instance);

}  // namespace udp4
