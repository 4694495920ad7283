// Datagrams from the wire through Routelle's receive path: one service with a default
// interface and a configured one, a UDP instance holding receive tokens, a raw
// promiscuous instance and a joined group. Each record of the input is one frame's
// IPv4 part behind a control byte (bits 0-2: the link flags; bit 3: a second passes).
// Whatever arrives, nothing may be read or written outside what was received, and
// everything taken must be given back (the leak checker sees the rest).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../network_events.h"
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"
#include "network/deferred_calls.h"

namespace {

using namespace ip4;

// Deferred calls run when the harness dispatches, after each frame.
std::vector<std::pair<EFI_DPC_PROCEDURE, VOID *>> gQueued;
bool gDispatching;

EFI_STATUS EFIAPI QueueDpc(EFI_DPC_PROTOCOL *, EFI_TPL, EFI_DPC_PROCEDURE Procedure, VOID *Context) {
  gQueued.push_back({Procedure, Context});
  return EFI_SUCCESS;
}
// Runs queued calls oldest first until none is left, including those that a running call adds. A
// dispatch made from inside a call returns at once, and the outer loop reaches the new entries, so
// calls never nest.
EFI_STATUS EFIAPI DispatchDpc(EFI_DPC_PROTOCOL *) {
  if (gDispatching) return EFI_SUCCESS;
  gDispatching = true;
  while (!gQueued.empty()) {
    // The entry is copied out and erased before it runs: the call may queue another, and growing
    // the vector would invalidate a reference into it.
    auto call = gQueued.front();
    gQueued.erase(gQueued.begin());
    call.first(call.second);
  }
  gDispatching = false;
  return EFI_SUCCESS;
}
EFI_DPC_PROTOCOL gDpc = {QueueDpc, DispatchDpc};

// The GUID is ignored, so a lookup of any protocol yields gDpc.
EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *, VOID *, VOID **Interface) {
  *Interface = &gDpc;
  return EFI_SUCCESS;
}

constexpr UINT8 kStation[6] = {0x02, 0, 0, 0, 0, 0x10};

EFI_STATUS EFIAPI MnpGetModeData(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_CONFIG_DATA *,
                                 EFI_SIMPLE_NETWORK_MODE *Mode) {
  if (Mode) {
    *Mode = {};
    Mode->HwAddressSize = 6;
    Mode->MaxPacketSize = 1500;
    Mode->MediaPresent = TRUE;
    std::memcpy(Mode->CurrentAddress.Addr, kStation, 6);
    std::memset(Mode->BroadcastAddress.Addr, 0xFF, 6);
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpConfigure(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_CONFIG_DATA *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpMcastIpToMac(EFI_MANAGED_NETWORK_PROTOCOL *, BOOLEAN, EFI_IP_ADDRESS *Ip, EFI_MAC_ADDRESS *Mac) {
  *Mac = {};
  Mac->Addr[0] = 0x01;
  Mac->Addr[2] = 0x5E;
  Mac->Addr[3] = Ip->v4.Addr[1] & 0x7F;
  Mac->Addr[4] = Ip->v4.Addr[2];
  Mac->Addr[5] = Ip->v4.Addr[3];
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpGroups(EFI_MANAGED_NETWORK_PROTOCOL *, BOOLEAN, EFI_MAC_ADDRESS *) { return EFI_SUCCESS; }
// Reads every fragment so that a bad pointer or length shows up here, and traps unless the lengths
// add up to DataLength and fit the 1500-byte link. The token completes inside the call, so its
// event is signalled before the sender gets control back.
EFI_STATUS EFIAPI MnpTransmit(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  const EFI_MANAGED_NETWORK_TRANSMIT_DATA *tx = Token->Packet.TxData;
  UINT32 total = 0;
  for (UINT16 i = 0; i < tx->FragmentCount; ++i) {
    netfuzz::ReadAll(tx->FragmentTable[i].FragmentBuffer, tx->FragmentTable[i].FragmentLength);
    total += tx->FragmentTable[i].FragmentLength;
  }
  if (total != tx->DataLength || total > 1500) __builtin_trap();
  Token->Status = EFI_SUCCESS;
  gBS->SignalEvent(Token->Event);
  return EFI_SUCCESS;
}
// Takes the token and never completes it; the input's frames enter through AcceptFrame instead.
EFI_STATUS EFIAPI MnpReceive(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *) {
  return EFI_SUCCESS;
}
// A given token is completed as aborted. No tokens are remembered, so a null one signals nothing.
EFI_STATUS EFIAPI MnpCancel(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (!Token) return EFI_SUCCESS;
  Token->Status = EFI_ABORTED;
  gBS->SignalEvent(Token->Event);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpPoll(EFI_MANAGED_NETWORK_PROTOCOL *) { return EFI_SUCCESS; }
EFI_MANAGED_NETWORK_PROTOCOL gMnp = {MnpGetModeData, MnpConfigure, MnpMcastIpToMac, MnpGroups,
                                     MnpTransmit,    MnpReceive,   MnpCancel,       MnpPoll};

// Answers every address at once with 42:42:42:42:42:42 and leaves the event unsignalled; with no
// request ever pending, ArpCancel has nothing to find.
EFI_STATUS EFIAPI ArpRequest(EFI_ARP_PROTOCOL *, VOID *, EFI_EVENT, VOID *Mac) {
  std::memset(Mac, 0x42, 6);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ArpCancel(EFI_ARP_PROTOCOL *, VOID *, EFI_EVENT) { return EFI_NOT_FOUND; }
EFI_ARP_PROTOCOL gArp = {nullptr, nullptr, nullptr, nullptr, nullptr, ArpRequest, ArpCancel};

// A receive token whose completion reads the data and gives it back.
struct Slot {
  EFI_IP4_COMPLETION_TOKEN Token;
  EFI_IP4_PROTOCOL *Ip4;
};
// A token may complete without data, hence the null test. The fragments must add up to DataLength.
// Signalling RecycleSignal gives the data back, so it comes last and rx is not touched afterwards.
// The token is not submitted again, so each completion leaves its instance with one fewer waiting.
VOID EFIAPI Received(EFI_EVENT, VOID *Context) {
  auto *slot = static_cast<Slot *>(Context);
  EFI_IP4_RECEIVE_DATA *rx = slot->Token.Packet.RxData;
  if (!rx) return;
  UINT32 total = 0;
  for (UINT32 i = 0; i < rx->FragmentCount; ++i) {
    netfuzz::ReadAll(rx->FragmentTable[i].FragmentBuffer, rx->FragmentTable[i].FragmentLength);
    total += rx->FragmentTable[i].FragmentLength;
  }
  if (total != rx->DataLength) __builtin_trap();
  if (rx->Header) netfuzz::ReadAll(rx->Header, rx->HeaderLength);
  gBS->SignalEvent(rx->RecycleSignal);
}

Ip4Instance *AddInstance(Ip4Service *Service, Ip4Interface *Interface, const EFI_IP4_CONFIG_DATA &Config) {
  Ip4Instance *instance = AllocateZeroPoolOf<Ip4Instance>();
  InitInstance(instance, Service);
  instance->ConfigData = Config;
  instance->Interface = Interface;
  ++Interface->RefCount;
  instance->RouteTable = CreateRouteTable();
  AddRoute(instance->RouteTable, Interface->Ip & Interface->SubnetMask, Interface->SubnetMask, 0);
  InsertTailList(&Interface->IpInstances, &instance->AddrLink);
  InsertTailList(&Service->Children, &instance->Link);
  instance->State = kInstanceConfigured;
  return instance;
}

// Pairs with the malloc of the frame copy, so it must stay std::free and not FreePool.
VOID FreeCopy(VOID *Argument) { std::free(Argument); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  netfuzz::InstallBootServices();
  // Replaced before LocateDeferredCalls, so that a protocol lookup made there gets gDpc.
  efitest::BootServicesFake::Table().LocateProtocol = LocateProtocol;
  LocateDeferredCalls();

  Ip4Service *service = AllocateZeroPoolOf<Ip4Service>();
  service->Signature = kServiceSignature;
  // The zeroed pool leaves null links; each list head must point to itself before anything is
  // inserted or walked.
  InitializeListHead(&service->Children);
  InitializeListHead(&service->Interfaces);
  InitializeListHead(&service->Groups);
  for (LIST_ENTRY &bucket : service->Assemble) InitializeListHead(&bucket);
  service->Mnp = &gMnp;
  // 20 below the link's 1500, the length of an IPv4 header without options.
  service->MaxPacketSize = 1480;
  service->DefaultRouteTable = CreateRouteTable();
  JoinAllSystems(service);
  service->DefaultInterface = CreateInterface(&gMnp, nullptr, nullptr);
  InsertTailList(&service->Interfaces, &service->DefaultInterface->Link);
  Ip4Interface *station = CreateInterface(&gMnp, nullptr, nullptr);
  station->Ip = 0xC6336402;  // 198.51.100.2
  station->SubnetMask = 0xFFFFFF00;
  station->SubnetBrdcast = station->NetBrdcast = station->Ip | ~station->SubnetMask;
  station->Arp = &gArp;
  station->Configured = TRUE;
  InsertTailList(&service->Interfaces, &station->Link);

  EFI_IP4_CONFIG_DATA udp{};
  udp.DefaultProtocol = 17;
  udp.AcceptBroadcast = TRUE;
  udp.AcceptIcmpErrors = TRUE;
  udp.StationAddress = {{198, 51, 100, 2}};
  udp.SubnetMask = {{255, 255, 255, 0}};
  EFI_IP4_CONFIG_DATA raw = udp;
  raw.RawData = TRUE;
  raw.AcceptPromiscuous = TRUE;
  Ip4Instance *instances[2] = {AddInstance(service, station, udp), AddInstance(service, station, raw)};
  ReleaseInterface(station, nullptr);  // the instances hold it now
  UINT32 group = 0xEF010203;          // 239.1.2.3
  InstanceGroups(instances[0], TRUE, &group);

  // Even slots wait on the UDP instance and odd ones on the raw one, three each. The events hold
  // pointers into this array, so it must stay in place until they are closed.
  Slot slots[6];
  for (int i = 0; i < 6; ++i) {
    slots[i] = {};
    slots[i].Ip4 = &instances[i % 2]->Ip4Proto;
    gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Received, &slots[i], &slots[i].Token.Event);
    slots[i].Ip4->Receive(slots[i].Ip4, &slots[i].Token);
  }

  netfuzz::Records records(Data, Size);
  const uint8_t *bytes = nullptr;
  size_t length = 0;
  while (records.Next(&bytes, &length)) {
    // An empty record has not even a control byte.
    if (length == 0) continue;
    UINT8 control = bytes[0];
    // The timers run before the record's frame, so the frame meets state that has already aged.
    // Control 0x0B, for example, means one tick and then a frame with link flags 3.
    if (control & 0x08) {
      AgeReassembly(service);
      for (Ip4Instance *instance : instances) {
        AgeReceived(instance);
        AgeTransmits(instance);
      }
      IgmpTick(service);
    }
    // A block of exactly the frame's length lets the memory checker catch a read one byte past it.
    // A record with only a control byte is an empty frame; it still asks for 1 byte, since
    // malloc(0) may return null.
    auto *copy = static_cast<UINT8 *>(std::malloc(length - 1 ? length - 1 : 1));
    std::memcpy(copy, bytes + 1, length - 1);
    PacketFragment fragment = {static_cast<UINT32>(length - 1), copy};
    PacketBuffer *packet = PacketBufferFromFragments(&fragment, 1, 0, 0, FreeCopy, copy);
    // With no packet made, the copy is still the harness's to free; otherwise FreeCopy releases it
    // along with the packet.
    if (!packet) {
      std::free(copy);
      continue;
    }
    AcceptFrame(service, packet, EFI_SUCCESS, control & 0x07);
    // Delivered data is read and recycled before the next frame arrives.
    DispatchDeferredCalls();
  }

  for (Ip4Instance *instance : instances) {
    CleanInstance(instance);
    RemoveEntryList(&instance->Link);
    FreePool(instance);
  }
  // Cleaning the instances can queue further calls, and Received works on the slots, so the queue
  // is drained before their events are closed.
  DispatchDeferredCalls();
  for (Slot &slot : slots) gBS->CloseEvent(slot.Token.Event);
  ReleaseInterface(service->DefaultInterface, nullptr);
  DropReassembly(service);
  FreeServiceGroups(service);
  ReleaseRouteTable(service->DefaultRouteTable);
  FreePool(service);
  ReleaseDeferredCalls();
  // The queue is global: a leftover entry would run during the next input with a context from this
  // one.
  gQueued.clear();
  // Last, because the frees and event calls above go through the fake tables.
  efitest::BootServicesFake::Remove();
  return 0;
}
