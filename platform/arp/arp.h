// ARP over Managed Network: the records the driver's parts share.
//
// One ArpService per controller with a Managed Network service binding: its own MNP
// child receives ARP frames, and it keeps the cache (resolved and denied addresses) and
// the addresses being resolved. The service binding makes ArpInstance children, each
// with its own station address.
#pragma once
#include "base/list.h"
#include "efi/protocol/arp.h"
#include "efi/protocol/managed_network.h"

namespace arp {

constexpr UINT32 kServiceSignature = 0x53707241;   // "ArpS"
constexpr UINT32 kInstanceSignature = 0x49707241;  // "ArpI"
constexpr UINT16 kArpEtherType = 0x0806;
constexpr UINT16 kEthernetHardware = 1;
constexpr UINTN kMaxSwLength = 16;
constexpr UINTN kMaxHwLength = 32;
constexpr UINT64 kTick = 1000000;                     // timer period: 100 ms in 100 ns units
constexpr UINT64 kDefaultEntryTimeout = 1200000000;   // 120 s
constexpr UINT32 kDefaultRetryCount = 3;
constexpr UINT64 kDefaultRetryTimeout = 10000000;     // 1 s
constexpr UINTN kMaxDynamicEntries = 512;             // learned entries; the oldest goes first

struct ArpService;

struct ArpInstance {
  UINT32 Signature;
  LIST_ENTRY Link;
  ArpService *Service;
  EFI_HANDLE Handle;
  EFI_ARP_PROTOCOL Protocol;
  BOOLEAN Configured;
  BOOLEAN Destroying;
  UINT16 SwAddressType;
  UINT8 SwAddressLength;
  UINT8 StationAddress[kMaxSwLength];
  UINT64 EntryTimeout;
  UINT32 RetryCount;
  UINT64 RetryTimeout;
};

struct CacheEntry {
  LIST_ENTRY Link;
  UINT16 SwAddressType;
  UINT8 SwAddressLength;
  BOOLEAN HasSw;
  BOOLEAN HasHw;
  BOOLEAN Deny;
  BOOLEAN Static;
  UINT8 Sw[kMaxSwLength];
  UINT8 Hw[kMaxHwLength];
  UINT64 Timeout;  // its lifetime, for a refresh
  UINT64 Expires;  // service clock; 0: never
};

// Someone waiting for an address: its event and where the answer goes.
struct Waiter {
  LIST_ENTRY Link;
  ArpInstance *Instance;
  EFI_EVENT Event;
  VOID *HwOut;
};

struct PendingRequest {
  LIST_ENTRY Link;
  ArpInstance *Instance;  // whose configuration sends the requests
  UINT8 Sw[kMaxSwLength];
  UINT32 RetriesLeft;
  UINT64 NextTry;
  LIST_ENTRY Waiters;
};

struct ArpService {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_HANDLE MnpChild;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  LIST_ENTRY Instances;
  LIST_ENTRY Cache;
  UINTN DynamicCount;
  LIST_ENTRY Pending;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN RxToken;
  BOOLEAN Receiving;
  BOOLEAN Stopping;
  EFI_EVENT Timer;
  UINT64 Clock;
  UINT32 HwLength;
};

inline ArpInstance *InstanceFromProtocol(EFI_ARP_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &ArpInstance::Protocol);
}
inline ArpService *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &ArpService::ServiceBinding);
}

// The cache and the wire (arp_cache.cpp).
CacheEntry *FindBySw(ArpService *Service, UINT16 Type, UINT8 Length, const VOID *Sw);
CacheEntry *FindByHw(ArpService *Service, const VOID *Hw);
CacheEntry *NewEntry(ArpService *Service, BOOLEAN Dynamic);
VOID RemoveEntry(ArpService *Service, CacheEntry *Entry);
PendingRequest *FindPending(ArpService *Service, ArpInstance *Like, const VOID *Sw);
// Answers every waiter of the request with Hw (null: failed) and drops the request.
VOID FinishPending(PendingRequest *Request, const UINT8 *Hw, UINT32 HwLength);
EFI_STATUS SendArp(ArpService *Service, ArpInstance *From, UINT16 Operation, const UINT8 *TargetHw,
                   const UINT8 *TargetSw, const UINT8 *Destination);
VOID ProcessArpPacket(ArpService *Service, const UINT8 *Packet, UINT32 Length);
VOID AgeService(ArpService *Service);
// Drops the instance's waiters; with Signal their events are signalled first.
UINTN CancelWaiters(ArpService *Service, ArpInstance *Instance, const VOID *Sw, EFI_EVENT Event);

// The members and the service binding (arp_protocol.cpp).
VOID InitInstanceProtocol(ArpInstance *Instance);
VOID InitServiceBinding(ArpService *Service);
EFI_STATUS DestroyAllChildren(ArpService *Service);

}  // namespace arp
