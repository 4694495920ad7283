// TCP4 over IPv4: the records the driver's parts share.
//
// One Tcp4Service per controller with an IPv4 service binding; it carries the TCP4
// service binding and a 10 ms timer that drives every connection. Each child is a
// Tcp4Instance with one connection (tcp_connection.h) and an IPv4 child of its own for
// protocol 6. Every IPv4 child on an address gets each segment for it, so an instance
// takes a segment only when it is the best match on that address (its connection, else
// a listener on the port), and only the first instance there answers a segment that
// matches nobody with a reset.
#pragma once
#include "base/list.h"
#include "efi/protocol/tcp4.h"
#include "tcp_connection.h"

namespace tcp4 {

constexpr UINT32 kServiceSignature = 0x53504354;   // "TCPS"
constexpr UINT32 kInstanceSignature = 0x49504354;  // "TCPI"
constexpr UINT8 kTcpProtocol = 6;
constexpr UINT64 kTick = 100000;  // 10 ms in 100 ns units
constexpr UINT16 kFirstEphemeralPort = 49152;

enum class TokenKind : UINT8 { Connect, Accept, Transmit, Receive, Close };

struct TokenEntry {
  LIST_ENTRY Link;
  TokenKind Kind;
  EFI_TCP4_COMPLETION_TOKEN *Token;
  UINT32 Done;  // bytes of a transmit already queued
};

struct Tcp4Service;

struct Tcp4Instance {
  UINT32 Signature;
  LIST_ENTRY Link;
  Tcp4Service *Service;
  EFI_HANDLE Handle;
  EFI_TCP4_PROTOCOL Protocol;
  BOOLEAN Configured;
  BOOLEAN Destroying;
  EFI_TCP4_CONFIG_DATA Config;
  EFI_TCP4_OPTION Option;
  EFI_IPv4_ADDRESS Station;  // the address in use
  EFI_HANDLE IpChild;
  EFI_IP4_PROTOCOL *Ip;
  EFI_IP4_COMPLETION_TOKEN IpRx;
  BOOLEAN Receiving;
  LIST_ENTRY Sending;  // segments IPv4 holds
  tcp::Connection Conn;
  BOOLEAN HasConnection;
  EFI_STATUS HardError;  // an ICMP error that ended the connect
  LIST_ENTRY Tokens;     // TokenEntry
  // A listener's connections not yet accepted; a connection's listener until accepted.
  LIST_ENTRY Backlog;
  LIST_ENTRY BacklogLink;
  struct Tcp4Instance *Listener;
};

struct Tcp4Service {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  LIST_ENTRY Instances;
  EFI_EVENT Timer;
  UINT64 Clock;  // milliseconds
  UINT32 Secret;
  UINT16 NextPort;
};

inline Tcp4Instance *InstanceFromProtocol(EFI_TCP4_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &Tcp4Instance::Protocol);
}
inline Tcp4Service *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &Tcp4Service::ServiceBinding);
}

// Segments through IPv4 (tcp4_io.cpp).
VOID QueueIpReceive(Tcp4Instance *Instance);
VOID EFIAPI EmitFromConnection(VOID *Context, const tcp::Outgoing &Segment);
VOID ForgetSending(Tcp4Instance *Instance);
UINT32 InitialSequence(Tcp4Service *Service, const Tcp4Instance *Instance);

// Tokens and instances (tcp4_protocol.cpp).
// Completes what the connection's progress allows.
VOID Pump(Tcp4Instance *Instance);
// A new connection child of Listener for the SYN; null when none can be made.
Tcp4Instance *SpawnFromListener(Tcp4Instance *Listener, const EFI_IPv4_ADDRESS &Remote, UINT16 RemotePort);
VOID DropDeadBacklog(Tcp4Instance *Listener);
VOID InitInstanceProtocol(Tcp4Instance *Instance);
VOID InitServiceBinding(Tcp4Service *Service);
EFI_STATUS DestroyAllChildren(Tcp4Service *Service);

}  // namespace tcp4
