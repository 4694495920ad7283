// ARP packets from the wire, handed to the ARP driver's packet handler with a cache, a
// deny entry, a static entry and an address being resolved in place. Replies go out
// through a Managed Network that takes them at once.
#include <cstdint>
#include <cstring>

#include "../network_events.h"
#include "arp.h"
#include "base/memory.h"
#include "base/pool.h"

namespace {

constexpr UINT8 kStationMac[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
constexpr UINT8 kStationIp[4] = {10, 0, 0, 1};
constexpr UINT8 kWantedIp[4] = {10, 0, 0, 2};
constexpr UINT8 kDeniedIp[4] = {10, 0, 0, 3};
constexpr UINT8 kStaticIp[4] = {10, 0, 0, 4};
constexpr UINT8 kDeniedMac[6] = {0x02, 0, 0, 0, 0, 0x66};
constexpr UINT8 kStaticMac[6] = {0x02, 0, 0, 0, 0, 0x44};
// A second protocol with longer addresses, to reach the other lengths.
constexpr UINT16 kOtherType = 0x86DD;
constexpr UINT8 kOtherStation[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

size_t gSent;

// Mode may be null. Only the address size and the current address are filled in; the rest of the
// structure reads as zero.
EFI_STATUS EFIAPI MnpGetModeData(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_CONFIG_DATA *,
                                 EFI_SIMPLE_NETWORK_MODE *Mode) {
  if (Mode) {
    std::memset(Mode, 0, sizeof(*Mode));
    Mode->HwAddressSize = 6;
    std::memcpy(Mode->CurrentAddress.Addr, kStationMac, 6);
  }
  return EFI_SUCCESS;
}

// The event is signalled before this returns, and the fake SignalEvent calls the notify function
// inline, so the completion path runs while the caller is still inside Transmit.
EFI_STATUS EFIAPI MnpTransmit(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  const EFI_MANAGED_NETWORK_TRANSMIT_DATA *tx = Token->Packet.TxData;
  // One fragment must cover the whole frame, and a frame under 8 bytes, the fixed part of an ARP
  // packet, traps.
  if (tx->FragmentCount != 1 || tx->FragmentTable[0].FragmentLength != tx->DataLength || tx->DataLength < 8)
    __builtin_trap();
  netfuzz::ReadAll(tx->FragmentTable[0].FragmentBuffer, tx->DataLength);
  ++gSent;
  Token->Status = EFI_SUCCESS;
  return gBS->SignalEvent(Token->Event);
}

// Links an already configured instance straight into the service. Length must not exceed the
// StationAddress array; the block stays on the list until the teardown frees it.
arp::ArpInstance *AddInstance(arp::ArpService *Service, UINT16 Type, UINT8 Length, const UINT8 *Station) {
  auto *instance = AllocateZeroPoolOf<arp::ArpInstance>();
  instance->Signature = arp::kInstanceSignature;
  instance->Service = Service;
  instance->Configured = TRUE;
  instance->SwAddressType = Type;
  instance->SwAddressLength = Length;
  std::memcpy(instance->StationAddress, Station, Length);
  instance->EntryTimeout = arp::kDefaultEntryTimeout;
  instance->RetryCount = arp::kDefaultRetryCount;
  instance->RetryTimeout = arp::kDefaultRetryTimeout;
  InsertTailList(&Service->Instances, &instance->Link);
  return instance;
}

// A null Ip or Mac leaves that half of the entry unset, with HasSw or HasHw false, which is how an
// entry is tied to one address only.
void AddEntry(arp::ArpService *Service, const UINT8 *Ip, const UINT8 *Mac, bool Deny) {
  arp::CacheEntry *entry = arp::NewEntry(Service, FALSE);
  entry->SwAddressType = 0x0800;
  entry->SwAddressLength = 4;
  entry->HasSw = Ip != nullptr;
  if (Ip) std::memcpy(entry->Sw, Ip, 4);
  entry->HasHw = Mac != nullptr;
  if (Mac) std::memcpy(entry->Hw, Mac, 6);
  entry->Deny = Deny ? TRUE : FALSE;
}

VOID EFIAPI Resolved(EFI_EVENT, VOID *Context) { ++*static_cast<int *>(Context); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace arp;
  netfuzz::InstallBootServices();
  gSent = 0;
  EFI_MANAGED_NETWORK_PROTOCOL mnp{};
  mnp.GetModeData = MnpGetModeData;
  mnp.Transmit = MnpTransmit;
  auto *service = AllocateZeroPoolOf<ArpService>();
  service->Signature = kServiceSignature;
  service->Mnp = &mnp;
  // Must agree with the HwAddressSize that MnpGetModeData reports and with the 6-byte addresses
  // copied by AddEntry.
  service->HwLength = 6;
  ArpInstance *ipv4 = AddInstance(service, 0x0800, 4, kStationIp);
  AddInstance(service, kOtherType, 16, kOtherStation);
  AddEntry(service, kDeniedIp, nullptr, true);
  AddEntry(service, kStaticIp, kStaticMac, false);
  AddEntry(service, nullptr, kDeniedMac, true);  // that card is denied under any address

  // Someone waits for 10.0.0.2.
  int resolved = 0;
  // Sized for the longest hardware address, because the waiter hands out a bare pointer with no
  // length.
  UINT8 answer[kMaxHwLength] = {};
  auto *request = AllocateZeroPoolOf<PendingRequest>();
  request->Instance = ipv4;
  std::memcpy(request->Sw, kWantedIp, 4);
  request->RetriesLeft = 1;
  auto *waiter = AllocateZeroPoolOf<Waiter>();
  waiter->Instance = ipv4;
  waiter->HwOut = answer;
  gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Resolved, &resolved, &waiter->Event);
  // Kept apart from the waiter, whose block may already be freed by the time the event is closed.
  EFI_EVENT waiter_event = waiter->Event;
  InsertTailList(&request->Waiters, &waiter->Link);
  InsertTailList(&service->Pending, &request->Link);

  netfuzz::Records packets(data, size);
  const uint8_t *packet;
  size_t length;
  while (packets.Next(&packet, &length)) {
    // Packets come from the receive buffer, not from the fuzzer's own copy.
    UINT8 *copy = static_cast<UINT8 *>(AllocatePool(length ? length : 1));
    // An empty record still gets a one-byte block, so the handler sees a real pointer with length
    // 0.
    if (length) std::memcpy(copy, packet, length);
    ProcessArpPacket(service, copy, static_cast<UINT32>(length));
    FreePool(copy);
    // Each packet moves time on by one tick, so ageing and retries interleave with packet
    // handling.
    service->Clock += kTick;
    AgeService(service);
  }
  // The waiter may be answered or given up on, but not both. Zero is fine here: it may still be
  // waiting.
  if (resolved > 1) __builtin_trap();

  // Must come before CloseEvent, which frees the event that a cancelled waiter could still signal.
  CancelWaiters(service, ipv4, nullptr, nullptr);
  gBS->CloseEvent(waiter_event);
  // Waiters go before the request that holds their list head. These loops free the node they stand
  // on, so ListView has to step ahead before the body runs.
  for (PendingRequest &left : ListView<PendingRequest, &PendingRequest::Link>(&service->Pending)) {
    for (Waiter &w : ListView<Waiter, &Waiter::Link>(&left.Waiters)) FreePool(&w);
    RemoveEntryList(&left.Link);
    FreePool(&left);
  }
  for (CacheEntry &entry : ListView<CacheEntry, &CacheEntry::Link>(&service->Cache)) RemoveEntry(service, &entry);
  // With every entry removed, a nonzero count means that adding and removing entries did not
  // balance.
  if (service->DynamicCount != 0) __builtin_trap();
  for (ArpInstance &instance : ListView<ArpInstance, &ArpInstance::Link>(&service->Instances)) FreePool(&instance);
  FreePool(service);
  efitest::BootServicesFake::Remove();
  return 0;
}
