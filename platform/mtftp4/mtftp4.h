// MTFTP4 over UDP4: the records the driver's parts share.
//
// One Mtftp4Service per controller with a UDP4 service binding; it carries the MTFTP4
// service binding. Each child is an Mtftp4Instance with a UDP4 child of its own, which
// it configures for each transfer (so each transfer has its own port, RFC 1350's
// transfer identifier) and leaves unconfigured between them.
#pragma once
#include "base/list.h"
#include "efi/protocol/mtftp4.h"
#include "efi/protocol/udp4.h"
#include "mtftp4_packets.h"

namespace mtftp4 {

constexpr UINT32 kServiceSignature = 0x5354464D;   // "MFTS"
constexpr UINT32 kInstanceSignature = 0x4954464D;  // "MFTI"
constexpr UINT64 kTick = 1000000;                  // 100 ms in 100 ns units
constexpr UINT64 kSecond = 10000000;
constexpr UINT16 kDefaultTryCount = 6;
constexpr UINT16 kDefaultTimeout = 4;  // seconds
constexpr UINT32 kMaxRequest = 1024;

struct Mtftp4Service;

// One transfer: a read, or the first answer to a request (GetInfo).
struct Transfer {
  EFI_MTFTP4_TOKEN *Token;
  BOOLEAN InfoOnly;
  EFI_MTFTP4_PACKET *Reply;  // GetInfo: a pool copy of the answer
  UINT32 ReplyLength;
  EFI_IPv4_ADDRESS Server;
  UINT16 ServerPort;  // where the request goes
  UINT16 Tid;         // the server's port once it answered; 0 before
  UINT16 TryCount;
  UINT16 Timeout;
  UINT16 AskedBlockSize;  // 0: not asked
  BOOLEAN AskedTimeout;
  BOOLEAN AskedSize;
  UINT16 BlockSize;
  UINT16 LastBlock;
  BOOLEAN GotData;
  UINT64 Received;
  BOOLEAN HasSize;
  UINT64 Size;
  UINT8 Sent[kMaxRequest];  // the request or the last ACK, for retransmission
  UINT32 SentLength;
  UINT32 Tries;
  UINT64 Deadline;
  BOOLEAN Done;
  EFI_STATUS Status;
};

struct Mtftp4Instance {
  UINT32 Signature;
  LIST_ENTRY Link;
  Mtftp4Service *Service;
  EFI_HANDLE Handle;
  EFI_MTFTP4_PROTOCOL Protocol;
  BOOLEAN Configured;
  BOOLEAN Destroying;
  EFI_MTFTP4_CONFIG_DATA Config;
  EFI_HANDLE UdpChild;
  EFI_UDP4_PROTOCOL *Udp;
  EFI_UDP4_COMPLETION_TOKEN RxToken;
  BOOLEAN Receiving;
  EFI_EVENT Timer;
  UINT64 Clock;
  Transfer *Active;
};

struct Mtftp4Service {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  LIST_ENTRY Instances;
};

inline Mtftp4Instance *InstanceFromProtocol(EFI_MTFTP4_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &Mtftp4Instance::Protocol);
}
inline Mtftp4Service *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &Mtftp4Service::ServiceBinding);
}

// Transfers (mtftp4_transfer.cpp).
// Checks the token's options and fills the transfer's request; EFI_UNSUPPORTED for an
// option this driver does not know, EFI_INVALID_PARAMETER for a bad value.
EFI_STATUS PrepareRead(Mtftp4Instance *Instance, EFI_MTFTP4_TOKEN *Token, Transfer *Work);
EFI_STATUS StartTransfer(Mtftp4Instance *Instance, Transfer *Work);
// Polls until the transfer is done.
VOID WaitForTransfer(Mtftp4Instance *Instance, Transfer *Work);
// Ends the active transfer with Status (a no-op without one).
VOID FinishTransfer(Mtftp4Instance *Instance, EFI_STATUS Status);
VOID TransferTick(Mtftp4Instance *Instance);

// The members and the service binding (mtftp4_protocol.cpp).
VOID InitInstanceProtocol(Mtftp4Instance *Instance);
VOID InitServiceBinding(Mtftp4Service *Service);
EFI_STATUS DestroyAllChildren(Mtftp4Service *Service);

}  // namespace mtftp4
