// Routelle: the records its parts share and the routines they call in one another.
//
// One Ip4Service per network controller (on the controller that offers the Managed
// Network and ARP service bindings), carrying the IPv4 service binding. Each child it
// makes is an Ip4Instance with an EFI_IP4_PROTOCOL. Instances send and receive through
// an Ip4Interface (an address on the wire with its ARP child); instances with the same
// explicit address share one, instances that use the default address share the
// service's default interface. Every interface sends on the service's one MNP child;
// frames are received on the default interface only and sorted to the instances.
//
// Addresses in records are in host byte order unless a field says otherwise.
#pragma once
#include "base/list.h"
#include "efi/protocol/arp.h"
#include "efi/protocol/ip4.h"
#include "efi/protocol/managed_network.h"
#include "network/key_value_map.h"
#include "network/packet_buffer.h"

namespace ip4 {

constexpr UINT32 Signature(char A, char B, char C, char D) {
  return static_cast<UINT32>(A) | static_cast<UINT32>(B) << 8 | static_cast<UINT32>(C) << 16 |
         static_cast<UINT32>(D) << 24;
}
constexpr UINT32 kServiceSignature = Signature('I', 'P', '4', 'S');
constexpr UINT32 kInstanceSignature = Signature('I', 'P', '4', 'P');
constexpr UINT32 kInterfaceSignature = Signature('I', 'P', 'I', 'F');
constexpr UINT32 kRxTokenSignature = Signature('I', 'P', 'F', 'R');
constexpr UINT32 kTxTokenSignature = Signature('I', 'P', 'F', 'T');
constexpr UINT32 kArpQueueSignature = Signature('I', 'P', 'F', 'A');

constexpr UINT32 kHeadSpace = 60;  // room for the largest IPv4 header in front of every packet
constexpr UINT32 kMinHeaderLength = 20;
constexpr UINT32 kMaxOptionsLength = 40;
constexpr UINTN kAssembleBuckets = 31;
constexpr UINTN kRouteCacheBuckets = 31;
constexpr UINTN kRouteCacheLimit = 63;
constexpr UINTN kFragmentLife = 120;  // seconds a reassembly may take
constexpr UINT32 kAllSystemsGroup = 0xE0000001;  // 224.0.0.1
constexpr UINT32 kAllRoutersGroup = 0xE0000002;  // 224.0.0.2
constexpr UINT32 kBroadcast = 0xFFFFFFFF;
constexpr UINT16 kDontFragment = 0x4000;
constexpr UINT16 kMoreFragments = 0x2000;
constexpr UINT16 kFragmentOffsetMask = 0x1FFF;
constexpr UINT8 kProtocolIcmp = 1;
constexpr UINT8 kProtocolIgmp = 2;

enum ServiceState : UINT32 { kUnstarted = 0, kStarted = 1, kConfigured = 2, kDestroying = 3 };
enum InstanceState : UINT32 { kUnconfigured = 0, kInstanceConfigured = 1 };

// Cast types: larger is wider; kCastLocalBroadcast and above count as broadcast.
enum CastType : INTN {
  kCastNone = 0,
  kCastPromiscuous = 1,
  kCastLocalHost = 2,
  kCastMulticast = 3,
  kCastLocalBroadcast = 4,
  kCastSubnetBroadcast = 5,
  kCastNetBroadcast = 6,
};

constexpr UINT32 kLinkBroadcast = 0x1;
constexpr UINT32 kLinkMulticast = 0x2;
constexpr UINT32 kLinkPromiscuous = 0x4;

// Per-packet state of a received datagram, kept in the packet's ProtocolData.
struct ClipInfo {
  UINT32 LinkFlag;
  INTN CastType;
  INTN Start;   // fragment offset in bytes
  INTN End;     // Start + Length
  INTN Length;  // payload bytes after the header
  UINT32 Life;  // seconds left in an instance queue
  EFI_STATUS Status;
};
static_assert(sizeof(ClipInfo) <= kPacketProtocolDataSize);
inline ClipInfo *ClipOf(PacketBuffer *Packet) { return reinterpret_cast<ClipInfo *>(Packet->ProtocolData); }

// An IPv4 header in host order: the fields the paths read and write.
struct HostHeader {
  UINT8 HeaderLength;  // bytes
  UINT8 Tos;
  UINT16 TotalLength;
  UINT16 Id;
  UINT16 Fragment;
  UINT8 Ttl;
  UINT8 Protocol;
  UINT32 Src;
  UINT32 Dst;
};

struct Ip4Service;
struct Ip4Instance;
struct Ip4Interface;

typedef VOID (*FrameCallback)(Ip4Instance *Instance, PacketBuffer *Packet, EFI_STATUS Status, UINT32 Flag,
                              VOID *Context);
typedef VOID (*ReceiveCallback)(Ip4Service *Service, PacketBuffer *Packet, EFI_STATUS Status, UINT32 LinkFlag);

struct Ip4LinkRxToken {
  UINT32 Signature;
  Ip4Interface *Interface;
  Ip4Instance *IpInstance;
  ReceiveCallback Callback;
  Ip4Service *Context;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN MnpToken;
};

struct Ip4LinkTxToken {
  UINT32 Signature;
  LIST_ENTRY Link;
  Ip4Interface *Interface;
  Ip4Instance *IpInstance;
  FrameCallback Callback;
  VOID *Context;
  PacketBuffer *Packet;
  EFI_MAC_ADDRESS DstMac;
  EFI_MAC_ADDRESS SrcMac;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN MnpToken;
  EFI_MANAGED_NETWORK_TRANSMIT_DATA MnpTxData;  // last: its fragment table runs on
};

struct Ip4ArpQueue {
  UINT32 Signature;
  LIST_ENTRY Link;
  LIST_ENTRY Frames;  // Ip4LinkTxToken
  Ip4Interface *Interface;
  EFI_EVENT OnResolved;
  UINT32 Ip;
  EFI_MAC_ADDRESS Mac;
};

struct Ip4Interface {
  UINT32 Signature;
  LIST_ENTRY Link;
  BOOLEAN Configured;
  UINT32 Ip;
  UINT32 SubnetMask;
  UINT32 SubnetBrdcast;
  UINT32 NetBrdcast;
  EFI_HANDLE Controller;
  EFI_HANDLE Image;
  INTN RefCount;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_ARP_PROTOCOL *Arp;
  EFI_HANDLE ArpHandle;
  LIST_ENTRY ArpQueues;
  LIST_ENTRY SentFrames;
  Ip4LinkRxToken *RecvRequest;
  EFI_MAC_ADDRESS Mac;
  EFI_MAC_ADDRESS BroadcastMac;
  UINT32 HwAddressLength;
  LIST_ENTRY IpInstances;  // Ip4Instance.AddrLink
  BOOLEAN PromiscRecv;
};

struct Ip4RouteEntry {
  LIST_ENTRY Link;
  INTN RefCount;
  UINT32 Dest;
  UINT32 Netmask;
  UINT32 NextHop;
  UINT32 Flag;  // kRouteDirect
};
constexpr UINT32 kRouteDirect = 0x1;

struct Ip4RouteCacheEntry {
  LIST_ENTRY Link;
  INTN RefCount;
  UINT32 Dest;
  UINT32 Src;
  UINT32 NextHop;
  const Ip4RouteEntry *Tag;
};

struct Ip4RouteTable {
  INTN RefCount;
  UINT32 TotalNum;
  LIST_ENTRY RouteArea[33];
  Ip4RouteTable *Next;
  LIST_ENTRY Cache[kRouteCacheBuckets];
};

struct Ip4TxTokenWrap {
  Ip4Instance *IpInstance;
  EFI_IP4_COMPLETION_TOKEN *Token;
  EFI_EVENT IpSecRecycleSignal;
  PacketBuffer *Packet;
  BOOLEAN Sent;
  UINT32 Life;
};

struct Ip4AssembleEntry {
  LIST_ENTRY Link;
  UINT32 Dst;
  UINT32 Src;
  UINT16 Id;
  UINT8 Protocol;
  INTN TotalLen;
  INTN CurLen;
  LIST_ENTRY Fragments;  // packets ordered by Start
  UINT8 *Head;           // the header of the fragment at offset 0
  ClipInfo Info;
  UINT32 Life;
};

struct Ip4RxDataWrap {
  LIST_ENTRY Link;
  Ip4Instance *IpInstance;
  PacketBuffer *Packet;
  EFI_IP4_RECEIVE_DATA RxData;  // last: its fragment table runs on
};

struct IgmpGroup {
  LIST_ENTRY Link;
  INTN RefCount;
  UINT32 Address;
  INTN DelayTime;
  BOOLEAN ReportByUs;
  EFI_MAC_ADDRESS Mac;
};

struct Ip4Instance {
  UINT32 Signature;
  EFI_IP4_PROTOCOL Ip4Proto;
  EFI_HANDLE Handle;
  UINT32 State;
  BOOLEAN InDestroy;
  Ip4Service *Service;
  LIST_ENTRY Link;
  KeyValueMap RxTokens;
  KeyValueMap TxTokens;
  LIST_ENTRY Received;   // packets accepted, waiting for a token
  LIST_ENTRY Delivered;  // Ip4RxDataWrap handed to the caller
  Ip4Interface *Interface;
  LIST_ENTRY AddrLink;
  Ip4RouteTable *RouteTable;
  EFI_IP4_ROUTE_TABLE *EfiRouteTable;
  UINT32 EfiRouteCount;
  UINT32 *Groups;  // network order
  UINT32 GroupCount;
  EFI_IP4_CONFIG_DATA ConfigData;
};

struct Ip4Service {
  UINT32 Signature;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  UINT32 State;
  INTN NumChildren;
  LIST_ENTRY Children;
  LIST_ENTRY Interfaces;
  Ip4Interface *DefaultInterface;
  Ip4RouteTable *DefaultRouteTable;
  LIST_ENTRY Assemble[kAssembleBuckets];
  INTN IgmpV1QuerierTimer;
  LIST_ENTRY Groups;  // IgmpGroup
  EFI_HANDLE Image;
  EFI_HANDLE Controller;
  EFI_HANDLE MnpChildHandle;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_MANAGED_NETWORK_CONFIG_DATA MnpConfigData;
  EFI_SIMPLE_NETWORK_MODE SnpMode;
  EFI_EVENT Timer;
  BOOLEAN MediaPresent;
  CHAR16 *MacString;
  UINT32 MaxPacketSize;
  UINT32 OldMaxPacketSize;
  // Datagrams dropped by the receive path, for diagnostics and tests.
  UINT64 Dropped;
};

inline Ip4Service *ServiceFromBinding(EFI_SERVICE_BINDING_PROTOCOL *Binding) {
  return ContainerOf(Binding, &Ip4Service::ServiceBinding);
}
inline Ip4Instance *InstanceFromProtocol(EFI_IP4_PROTOCOL *Protocol) {
  return ContainerOf(Protocol, &Ip4Instance::Ip4Proto);
}

using Children = ListView<Ip4Instance, &Ip4Instance::Link>;
using Interfaces = ListView<Ip4Interface, &Ip4Interface::Link>;
using InterfaceInstances = ListView<Ip4Instance, &Ip4Instance::AddrLink>;
using Packets = ListView<PacketBuffer, &PacketBuffer::Link>;
using Groups = ListView<IgmpGroup, &IgmpGroup::Link>;

// The process-wide identification counter and the IPsec flag.
extern UINT16 gIdentification;
extern BOOLEAN gIpsecInstalled;

// Header bytes (ip4_header.cpp).
HostHeader ReadHeader(const UINT8 *Bytes);
// Writes a header in network order with its checksum.
VOID WriteHeader(UINT8 *Bytes, const HostHeader &Header, const UINT8 *Options, UINT32 OptionsLength);
// Whether options are valid for a received (Received TRUE) or a sent datagram.
BOOLEAN OptionsAreValid(const UINT8 *Options, UINT32 Length, BOOLEAN Received);
UINTN IcmpClass(UINT8 Type);
constexpr UINTN kIcmpInvalid = 0, kIcmpError = 1, kIcmpQuery = 2;

// Interfaces (ip4_interface.cpp).
Ip4Interface *CreateInterface(EFI_MANAGED_NETWORK_PROTOCOL *Mnp, EFI_HANDLE Controller, EFI_HANDLE Image);
EFI_STATUS SetInterfaceAddress(Ip4Interface *Interface, UINT32 Ip, UINT32 Mask);
EFI_STATUS ReleaseInterface(Ip4Interface *Interface, Ip4Instance *Instance);
INTN CastOnInterface(const Ip4Interface *Interface, UINT32 Address);
EFI_STATUS SendFrame(Ip4Interface *Interface, Ip4Instance *Instance, PacketBuffer *Packet, UINT32 NextHop,
                     FrameCallback Callback, VOID *Context);
// Predicate of CancelFrames: whether the token's frame is to go.
typedef BOOLEAN (*FramePredicate)(const Ip4LinkTxToken *Token, const VOID *Context);
BOOLEAN FrameOfPacket(const Ip4LinkTxToken *Token, const VOID *Packet);
BOOLEAN FrameOfInstance(const Ip4LinkTxToken *Token, const VOID *Instance);
VOID CancelFrames(Ip4Interface *Interface, EFI_STATUS Status, FramePredicate Predicate, const VOID *Context);
EFI_STATUS StartReceiving(Ip4Interface *Interface, ReceiveCallback Callback, Ip4Service *Service);
VOID StopReceiving(Ip4Interface *Interface);

// Routes (ip4_route.cpp).
Ip4RouteTable *CreateRouteTable();
VOID ReleaseRouteTable(Ip4RouteTable *Table);
EFI_STATUS AddRoute(Ip4RouteTable *Table, UINT32 Dest, UINT32 Netmask, UINT32 NextHop);
EFI_STATUS DeleteRoute(Ip4RouteTable *Table, UINT32 Dest, UINT32 Netmask, UINT32 NextHop);
// The cached route to Dst from Src (reference taken), or null.
Ip4RouteCacheEntry *RouteLookup(Ip4RouteTable *Table, UINT32 Dst, UINT32 Src);
VOID ReleaseCacheEntry(Ip4RouteCacheEntry *Entry);
// The cache entry alone, without a route search; no reference taken.
Ip4RouteCacheEntry *FindCachedRoute(Ip4RouteTable *Table, UINT32 Dst, UINT32 Src);
// Drops every cached route of the table and of the tables chained behind it.
VOID FlushRouteCaches(Ip4RouteTable *Table);
// Route array for GetModeData: instance table then chained table, by prefix 32 to 0.
EFI_STATUS BuildRouteArray(Ip4RouteTable *Table, EFI_IP4_ROUTE_TABLE **Array, UINT32 *Count);

// Output (ip4_output.cpp).
EFI_STATUS Output(Ip4Service *Service, Ip4Instance *Instance, PacketBuffer *Packet, HostHeader *Header,
                  const UINT8 *Options, UINT32 OptionsLength, UINT32 Gateway, FrameCallback Callback,
                  VOID *Context);
EFI_STATUS PrependHeader(PacketBuffer *Packet, HostHeader *Header, const UINT8 *Options, UINT32 OptionsLength);
// The completion of frames nobody waits for: frees the packet.
VOID FreeSentPacket(Ip4Instance *Instance, PacketBuffer *Packet, EFI_STATUS Status, UINT32 Flag, VOID *Context);
EFI_STATUS EFIAPI Transmit(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token);
// Frees the transmit wraps whose life ran out (timer).
VOID AgeTransmits(Ip4Instance *Instance);

// Input (ip4_input.cpp).
VOID AcceptFrame(Ip4Service *Service, PacketBuffer *Packet, EFI_STATUS Status, UINT32 LinkFlag);
EFI_STATUS Demultiplex(Ip4Service *Service, PacketBuffer *Packet);
EFI_STATUS DeliverQueue(Ip4Instance *Instance);
EFI_STATUS EFIAPI Receive(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token);
VOID AgeReceived(Ip4Instance *Instance);
BOOLEAN IsJoinedGroup(Ip4Service *Service, UINT32 Group);

// Reassembly (ip4_reassembly.cpp).
PacketBuffer *Reassemble(Ip4Service *Service, PacketBuffer *Fragment);
VOID AgeReassembly(Ip4Service *Service);
VOID DropReassembly(Ip4Service *Service);

// ICMP and IGMP (ip4_icmp.cpp, ip4_igmp.cpp).
VOID IcmpInput(Ip4Service *Service, PacketBuffer *Packet);
VOID IgmpInput(Ip4Service *Service, PacketBuffer *Packet);
EFI_STATUS JoinAllSystems(Ip4Service *Service);
VOID IgmpTick(Ip4Service *Service);
EFI_STATUS InstanceGroups(Ip4Instance *Instance, BOOLEAN Join, const UINT32 *Group);
VOID FreeServiceGroups(Ip4Service *Service);

// The protocol and instances (ip4_protocol.cpp).
VOID InitInstance(Ip4Instance *Instance, Ip4Service *Service);
EFI_STATUS CancelTokens(Ip4Instance *Instance, EFI_IP4_COMPLETION_TOKEN *Token);
EFI_STATUS CleanInstance(Ip4Instance *Instance);
// The interface the instance's datagrams leave by and come in on.
inline BOOLEAN HasMapping(const Ip4Instance *Instance) {
  return !Instance->ConfigData.UseDefaultAddress || (Instance->Interface && Instance->Interface->Configured);
}

// The service binding (ip4_service_binding.cpp).
VOID InitServiceBinding(Ip4Service *Service);

}  // namespace ip4
