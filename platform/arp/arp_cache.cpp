// The ARP cache, the addresses being resolved, and ARP packets in and out.
#include "arp.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"

namespace arp {

namespace {

constexpr UINT16 kRequest = 1;
constexpr UINT16 kReply = 2;

using Entries = ListView<CacheEntry, &CacheEntry::Link>;
using Requests = ListView<PendingRequest, &PendingRequest::Link>;
using Waiters = ListView<Waiter, &Waiter::Link>;
using Instances = ListView<ArpInstance, &ArpInstance::Link>;

// One frame on its way out, freed when the transmit token completes.
struct Outgoing {
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token;
  EFI_MANAGED_NETWORK_TRANSMIT_DATA TxData;
  EFI_MAC_ADDRESS Destination;
  // Sized for the longest addresses: 8 + 2 * (32 + 16) = 104 bytes.
  UINT8 Packet[8 + 2 * (kMaxHwLength + kMaxSwLength)];
};

// Context is the Outgoing that also holds the completion token, so it must stay allocated until
// this runs.
VOID EFIAPI TransmitDone(EFI_EVENT Event, VOID *Context) {
  gBS->CloseEvent(Event);
  FreePool(Context);
}

// The instance whose station address is Sw, for packets of that protocol.
ArpInstance *StationFor(ArpService *Service, UINT16 Type, UINT8 Length, const UINT8 *Sw) {
  for (ArpInstance &instance : Instances(&Service->Instances))
    if (instance.Configured && instance.SwAddressType == Type && instance.SwAddressLength == Length &&
        CompareMem(instance.StationAddress, Sw, Length) == 0)
      return &instance;
  return nullptr;
}

ArpInstance *AnyInstanceFor(ArpService *Service, UINT16 Type, UINT8 Length) {
  for (ArpInstance &instance : Instances(&Service->Instances))
    if (instance.Configured && instance.SwAddressType == Type && instance.SwAddressLength == Length)
      return &instance;
  return nullptr;
}

// An entry that already exists keeps its own Timeout; a new one takes the instance's EntryTimeout.
// When no entry can be made the address is simply not cached.
VOID LearnAddress(ArpService *Service, ArpInstance *Instance, const UINT8 *Sw, const UINT8 *Hw) {
  CacheEntry *entry = FindBySw(Service, Instance->SwAddressType, Instance->SwAddressLength, Sw);
  if (!entry) {
    entry = NewEntry(Service, TRUE);
    if (!entry) return;
    entry->SwAddressType = Instance->SwAddressType;
    entry->SwAddressLength = Instance->SwAddressLength;
    entry->HasSw = TRUE;
    CopyMem(entry->Sw, Sw, Instance->SwAddressLength);
    entry->Timeout = Instance->EntryTimeout;
  }
  entry->HasHw = TRUE;
  CopyMem(entry->Hw, Hw, Service->HwLength);
  entry->Expires = Service->Clock + entry->Timeout;
}

}  // namespace

CacheEntry *FindBySw(ArpService *Service, UINT16 Type, UINT8 Length, const VOID *Sw) {
  for (CacheEntry &entry : Entries(&Service->Cache))
    if (entry.HasSw && entry.SwAddressType == Type && entry.SwAddressLength == Length &&
        CompareMem(entry.Sw, Sw, Length) == 0)
      return &entry;
  return nullptr;
}

CacheEntry *FindByHw(ArpService *Service, const VOID *Hw) {
  for (CacheEntry &entry : Entries(&Service->Cache))
    if (entry.HasHw && CompareMem(entry.Hw, Hw, Service->HwLength) == 0) return &entry;
  return nullptr;
}

// The new entry is linked with HasSw and HasHw false, so neither lookup matches it until the
// caller fills it in. Its Expires of 0 means it stays until the caller sets a lifetime.
CacheEntry *NewEntry(ArpService *Service, BOOLEAN Dynamic) {
  if (Dynamic && Service->DynamicCount >= kMaxDynamicEntries) {
    // Full: the entry closest to expiring makes room, so a flood cannot grow the cache.
    CacheEntry *oldest = nullptr;
    for (CacheEntry &entry : Entries(&Service->Cache))
      if (!entry.Static && (!oldest || entry.Expires < oldest->Expires)) oldest = &entry;
    if (!oldest) return nullptr;
    RemoveEntry(Service, oldest);
  }
  auto *entry = AllocateZeroPoolOf<CacheEntry>();
  if (!entry) return nullptr;
  entry->Static = Dynamic ? FALSE : TRUE;
  InsertHeadList(&Service->Cache, &entry->Link);
  if (Dynamic) ++Service->DynamicCount;
  return entry;
}

// DynamicCount must equal the number of entries whose Static is false. Changing Static on a linked
// entry without adjusting the count would upset the limit in NewEntry.
VOID RemoveEntry(ArpService *Service, CacheEntry *Entry) {
  RemoveEntryList(&Entry->Link);
  if (!Entry->Static) --Service->DynamicCount;
  FreePool(Entry);
}

// The protocol of a request is read from its Instance, so that pointer must stay valid for as long
// as the request is listed; CancelWaiters sees to this when waiters leave.
PendingRequest *FindPending(ArpService *Service, ArpInstance *Like, const VOID *Sw) {
  for (PendingRequest &request : Requests(&Service->Pending))
    if (request.Instance->SwAddressType == Like->SwAddressType &&
        request.Instance->SwAddressLength == Like->SwAddressLength &&
        CompareMem(request.Sw, Sw, Like->SwAddressLength) == 0)
      return &request;
  return nullptr;
}

VOID FinishPending(PendingRequest *Request, const UINT8 *Hw, UINT32 HwLength) {
  // Unlinked before the events are signalled, so a lookup made from one of them no longer finds
  // this request.
  RemoveEntryList(&Request->Link);
  for (Waiter &waiter : Waiters(&Request->Waiters)) {
    // The address is copied before the signal, since the waiter may read its buffer as soon as the
    // event fires.
    if (Hw && waiter.HwOut) CopyMem(waiter.HwOut, Hw, HwLength);
    if (waiter.Event) gBS->SignalEvent(waiter.Event);
    RemoveEntryList(&waiter.Link);
    FreePool(&waiter);
  }
  FreePool(Request);
}

// A null Sw matches every address and a null Event every waiter of the instance. The return value
// is the number of waiters dropped; their buffers are not written.
UINTN CancelWaiters(ArpService *Service, ArpInstance *Instance, const VOID *Sw, EFI_EVENT Event) {
  UINTN cancelled = 0;
  for (PendingRequest &request : Requests(&Service->Pending)) {
    if (Sw && (request.Instance->SwAddressType != Instance->SwAddressType ||
               CompareMem(request.Sw, Sw, Instance->SwAddressLength) != 0))
      continue;
    for (Waiter &waiter : Waiters(&request.Waiters)) {
      if (waiter.Instance != Instance || (Event && waiter.Event != Event)) continue;
      if (waiter.Event) gBS->SignalEvent(waiter.Event);
      RemoveEntryList(&waiter.Link);
      FreePool(&waiter);
      ++cancelled;
    }
    // A request with no waiters left is dropped, which ends its retries. The continue keeps the
    // freed request from being used below.
    if (IsListEmpty(&request.Waiters)) {
      RemoveEntryList(&request.Link);
      FreePool(&request);
      continue;
    }
    // The request lives on for the other waiters; it must not lean on a leaving instance.
    if (request.Instance == Instance) request.Instance = Waiters(&request.Waiters).First()->Instance;
  }
  return cancelled;
}

EFI_STATUS SendArp(ArpService *Service, ArpInstance *From, UINT16 Operation, const UINT8 *TargetHw,
                   const UINT8 *TargetSw, const UINT8 *Destination) {
  EFI_SIMPLE_NETWORK_MODE mode;
  EFI_STATUS status = Service->Mnp->GetModeData(Service->Mnp, nullptr, &mode);
  // EFI_NOT_STARTED is let through, as only the station address in the mode data is wanted here.
  if (EFI_ERROR(status) && status != EFI_NOT_STARTED) return status;
  auto *out = AllocateZeroPoolOf<Outgoing>();
  if (!out) return EFI_OUT_OF_RESOURCES;
  UINT32 hw = Service->HwLength;
  UINT8 sw = From->SwAddressLength;
  UINT8 *p = out->Packet;
  p[0] = kEthernetHardware >> 8;
  p[1] = kEthernetHardware & 0xFF;
  p[2] = static_cast<UINT8>(From->SwAddressType >> 8);
  p[3] = static_cast<UINT8>(From->SwAddressType);
  p[4] = static_cast<UINT8>(hw);
  p[5] = sw;
  p[6] = static_cast<UINT8>(Operation >> 8);
  p[7] = static_cast<UINT8>(Operation);
  UINT8 *at = p + 8;
  CopyMem(at, mode.CurrentAddress.Addr, hw);
  at += hw;
  CopyMem(at, From->StationAddress, sw);
  at += sw;
  // Without a known target the field stays zero from the allocation, as in a request.
  if (TargetHw) CopyMem(at, TargetHw, hw);
  at += hw;
  CopyMem(at, TargetSw, sw);
  at += sw;
  CopyMem(out->Destination.Addr, Destination, hw);
  out->TxData.DestinationAddress = &out->Destination;
  out->TxData.ProtocolType = kArpEtherType;
  // With 6-byte hardware and 4-byte protocol addresses this comes to 8 + 2 * (6 + 4) = 28 bytes.
  out->TxData.DataLength = static_cast<UINT32>(at - p);
  out->TxData.FragmentCount = 1;
  out->TxData.FragmentTable[0].FragmentLength = out->TxData.DataLength;
  out->TxData.FragmentTable[0].FragmentBuffer = p;
  out->Token.Packet.TxData = &out->TxData;
  status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TransmitDone, out, &out->Token.Event);
  if (EFI_ERROR(status)) {
    FreePool(out);
    return status;
  }
  status = Service->Mnp->Transmit(Service->Mnp, &out->Token);
  // A refused transmit leaves the event and buffer to be released here; after an accepted one they
  // belong to TransmitDone and must not be touched.
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(out->Token.Event);
    FreePool(out);
  }
  return status;
}

VOID ProcessArpPacket(ArpService *Service, const UINT8 *Packet, UINT32 Length) {
  if (Length < 8) return;
  UINT16 hardware = static_cast<UINT16>(Packet[0] << 8 | Packet[1]);
  UINT16 type = static_cast<UINT16>(Packet[2] << 8 | Packet[3]);
  UINT8 hw = Packet[4];
  UINT8 sw = Packet[5];
  UINT16 operation = static_cast<UINT16>(Packet[6] << 8 | Packet[7]);
  // The lengths come from the packet, so they are checked before being used for offsets and
  // copies: hw must match the service, and sw must fit the fixed address arrays.
  if (hardware != kEthernetHardware || hw != Service->HwLength || sw == 0 || sw > kMaxSwLength) return;
  // Longer frames are accepted, so padding after the addresses does not matter.
  if (Length < 8u + 2u * (hw + sw)) return;
  if (operation != kRequest && operation != kReply) return;
  const UINT8 *sender_hw = Packet + 8;
  const UINT8 *sender_sw = sender_hw + hw;
  // Skips the target hardware address. With lengths 6 and 4 the sender's addresses start at 8 and
  // 14, and the target's protocol address at 24.
  const UINT8 *target_sw = sender_sw + sw + hw;
  ArpInstance *any = AnyInstanceFor(Service, type, sw);
  if (!any) return;
  CacheEntry *denied = FindBySw(Service, type, sw, sender_sw);
  if (denied && denied->Deny) return;
  // A denied hardware address is ignored whatever protocol address it claims. Both denial checks
  // come before any learning, answering or replying.
  CacheEntry *by_hw = FindByHw(Service, sender_hw);
  if (by_hw && by_hw->Deny) return;

  // What we know of the sender is brought up to date; a static entry stays as set.
  CacheEntry *known = FindBySw(Service, type, sw, sender_sw);
  if (known && !known->Static) {
    CopyMem(known->Hw, sender_hw, hw);
    known->HasHw = TRUE;
    known->Expires = Service->Clock + known->Timeout;
  }
  ArpInstance *station = StationFor(Service, type, sw, target_sw);
  PendingRequest *request = FindPending(Service, any, sender_sw);
  // A new entry only for a sender talking to us or one we asked for, so that
  // announcements from everyone on the wire do not fill the cache.
  if (!known && (station || request)) LearnAddress(Service, station ? station : request->Instance, sender_sw, sender_hw);
  if (request) {
    CacheEntry *entry = FindBySw(Service, type, sw, sender_sw);
    // A static entry wins over what the packet says, so waiters get the configured address.
    FinishPending(request, entry && entry->Static ? entry->Hw : sender_hw, hw);
  }
  // The reply goes straight to the sender's hardware address rather than to broadcast.
  if (operation == kRequest && station) SendArp(Service, station, kReply, sender_hw, sender_sw, sender_hw);
}

VOID AgeService(ArpService *Service) {
  for (CacheEntry &entry : Entries(&Service->Cache))
    if (entry.Expires != 0 && entry.Expires <= Service->Clock) RemoveEntry(Service, &entry);
  // As long as the largest hardware address, because SendArp copies HwLength bytes from it.
  static const UINT8 kBroadcast[kMaxHwLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (PendingRequest &request : Requests(&Service->Pending)) {
    if (request.NextTry > Service->Clock) continue;
    // Tested before the decrement, so the last request still gets a full RetryTimeout for its
    // answer. With RetriesLeft 1, one pass sends and sets it to 0, and the next one due gives up.
    if (request.RetriesLeft == 0) {
      // Unresolved: the waiters are told, their buffers untouched.
      FinishPending(&request, nullptr, 0);
      continue;
    }
    --request.RetriesLeft;
    request.NextTry = Service->Clock + request.Instance->RetryTimeout;
    // The send result is not looked at: a failed send uses up a try, and the next is made after
    // the same wait.
    SendArp(Service, request.Instance, kRequest, nullptr, request.Sw, kBroadcast);
  }
}

}  // namespace arp
