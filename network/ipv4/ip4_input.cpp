// The receive path: frames from the managed network checked as IPv4 datagrams,
// reassembled, handed to ICMP and IGMP or sorted to the instances whose filters accept
// them, and delivered to their receive tokens; EFI_IP4_PROTOCOL.Receive.
//
// The header stays in network order in the packet's storage (NetworkHeader points at
// it) and is read through ReadHeader; the clip info in ProtocolData holds what the path
// worked out.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"
#include "network/deferred_calls.h"

namespace ip4 {

namespace {

using RxWraps = ListView<Ip4RxDataWrap, &Ip4RxDataWrap::Link>;

// True when the top four bits are 1110, that is for a first byte from 224 to 239.
BOOLEAN IsMulticast(UINT32 Address) { return (Address & 0xF0000000u) == 0xE0000000u; }

// Works out how the destination address concerns this host. The first configured interface that
// rates it above the starting value wins. After that come the all-ones broadcast and the joined
// groups.
INTN CastOfDatagram(Ip4Service *Service, UINT32 Dst, UINT32 Src) {
  INTN start = Service->MnpConfigData.EnablePromiscuousReceive ? kCastPromiscuous : kCastNone;
  for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
    // An interface on which the source itself rates as a broadcast or higher is passed over, since
    // a sender must be a single host.
    if (!interface.Configured || CastOnInterface(&interface, Src) >= kCastLocalBroadcast) continue;
    INTN cast = CastOnInterface(&interface, Dst);
    if (cast > start) return cast;
  }
  if (Dst == kBroadcast) {
    for (Ip4Interface &interface : Interfaces(&Service->Interfaces))
      if (interface.Configured && ((Src ^ interface.Ip) & interface.SubnetMask) == 0 &&
          Src != interface.SubnetBrdcast)
        return kCastLocalBroadcast;
  } else if (IsMulticast(Dst) && IsJoinedGroup(Service, Dst)) {
    return kCastMulticast;
  }
  return start;
}

// Checks a frame as an IPv4 datagram. The datagram to go on (the packet itself, or a
// reassembled one), or null when it was dropped (*Dropped) or kept for reassembly.
PacketBuffer *PreProcess(Ip4Service *Service, PacketBuffer *Packet, UINT32 LinkFlag, BOOLEAN *Dropped) {
  *Dropped = TRUE;
  UINT32 index = 0;
  UINT8 *bytes = GetPacketByte(Packet, 0, &index);
  // The header must lie whole in the first piece of the frame.
  if (!bytes || Packet->BlockOps[index].Size < kMinHeaderLength) return nullptr;
  HostHeader header = ReadHeader(bytes);
  UINT32 total = header.TotalLength;
  // Cuts off link padding: a 28-byte datagram padded to 46 bytes loses the last 18. A frame
  // shorter than its stated length is left alone here and fails the size comparison below.
  if (Packet->TotalSize > total) TrimPacketBuffer(Packet, Packet->TotalSize - total, FALSE);
  if ((bytes[0] >> 4) != 4 || header.HeaderLength < kMinHeaderLength || header.HeaderLength > total ||
      header.HeaderLength > Packet->BlockOps[index].Size || Packet->TotalSize != total)
    return nullptr;
  // A zero checksum field is checked too: the sender always fills it in.
  if (ChecksumBlock(bytes, header.HeaderLength) != 0xFFFF) return nullptr;
  Packet->NetworkHeader = bytes;
  ClipInfo *clip = ClipOf(Packet);
  ZeroMem(clip, sizeof *clip);
  clip->LinkFlag = LinkFlag;
  clip->CastType = CastOfDatagram(Service, header.Dst, header.Src);
  // The offset field counts units of 8 bytes. An offset of 185 with 1480 bytes of data gives Start
  // 1480 and End 2960.
  clip->Start = static_cast<INTN>(header.Fragment & kFragmentOffsetMask) * 8;
  clip->Length = static_cast<INTN>(total) - header.HeaderLength;
  clip->End = clip->Start + clip->Length;
  clip->Status = EFI_SUCCESS;
  if (clip->CastType == kCastNone || clip->End >= 65536) return nullptr;
  if (header.HeaderLength > kMinHeaderLength &&
      !OptionsAreValid(bytes + kMinHeaderLength, header.HeaderLength - kMinHeaderLength, TRUE))
    return nullptr;
  // Only the view of the data moves past the header. Its bytes stay in storage, and NetworkHeader
  // goes on pointing at them.
  TrimPacketBuffer(Packet, header.HeaderLength, TRUE);
  BOOLEAN more = (header.Fragment & kMoreFragments) != 0;
  // No further fragments and offset 0 means the datagram is whole and needs no reassembly.
  if (!more && clip->Start == 0) {
    *Dropped = FALSE;
    return Packet;
  }
  // A fragment that forbids fragmenting contradicts itself. One with more to follow must have a
  // length divisible by 8, or the next offset could not be expressed.
  if ((header.Fragment & kDontFragment) != 0 || (more && clip->Length % 8 != 0)) return nullptr;
  *Dropped = FALSE;
  return Reassemble(Service, Packet);
}

// The protocol an instance filter matches an ICMP message by, or -1 when the instance
// is not to see it.
INTN FilterProtocol(const Ip4Instance *Instance, PacketBuffer *Packet, const HostHeader &Header) {
  if (Header.Protocol != kProtocolIcmp) return Header.Protocol;
  UINT8 *type = GetPacketByte(Packet, 0, nullptr);
  if (!type || IcmpClass(*type) != kIcmpError) return Header.Protocol;
  if (!Instance->ConfigData.AcceptIcmpErrors) return -1;
  UINT8 embedded[kMinHeaderLength];
  if (CopyPacketData(Packet, 8, sizeof embedded, embedded) != sizeof embedded) return -1;
  return embedded[9];
}

// Tests run from the widest setting to the narrowest. A promiscuous instance takes everything,
// even ICMP errors it did not ask for.
BOOLEAN InstanceAccepts(const Ip4Instance *Instance, PacketBuffer *Packet, const HostHeader &Header) {
  const EFI_IP4_CONFIG_DATA &config = Instance->ConfigData;
  if (config.AcceptPromiscuous) return TRUE;
  INTN protocol = FilterProtocol(Instance, Packet, Header);
  if (protocol < 0) return FALSE;
  if (!config.AcceptAnyProtocol && protocol != config.DefaultProtocol) return FALSE;
  INTN cast = ClipOf(Packet)->CastType;
  if (cast >= kCastLocalBroadcast && !config.AcceptBroadcast) return FALSE;
  if (cast == kCastMulticast) {
    // An instance with its own station address of zero takes multicast without joining. Others
    // must have joined the group themselves; a join by another instance of the service does not
    // count.
    if (!config.UseDefaultAddress && ReadBigEndian32(config.StationAddress.Addr) == 0) return TRUE;
    for (UINT32 i = 0; i < Instance->GroupCount; ++i)
      if (SwapBytes32(Instance->Groups[i]) == Header.Dst) return TRUE;
    return FALSE;
  }
  return TRUE;
}

// What a raw instance gets: its own packet with the whole header in front of the data.
PacketBuffer *RawCopy(PacketBuffer *Packet) {
  HostHeader header = ReadHeader(Packet->NetworkHeader);
  PacketBuffer *copy = DuplicatePacketBuffer(Packet, header.HeaderLength);
  if (!copy) return nullptr;
  UINT8 *front = AllocatePacketSpace(copy, header.HeaderLength, TRUE);
  CopyMem(front, Packet->NetworkHeader, header.HeaderLength);
  copy->NetworkHeader = front;
  return copy;
}

// Runs when the receiver signals that it is done with the data, and ends the life of the wrap and
// its packet. The unlink is done at TPL_NOTIFY, the level at which DeliverQueue links wraps into
// the same list.
VOID EFIAPI RecycleReceived(EFI_EVENT Event, VOID *Context) {
  auto *wrap = static_cast<Ip4RxDataWrap *>(Context);
  {
    TplGuard lock(TPL_NOTIFY);
    RemoveEntryList(&wrap->Link);
  }
  FreePacketBuffer(wrap->Packet);
  gBS->CloseEvent(wrap->RxData.RecycleSignal);
  FreePool(wrap);
}

// Describes the packet to the receiver without copying it. On failure the packet still belongs to
// the caller.
Ip4RxDataWrap *WrapForDelivery(Ip4Instance *Instance, PacketBuffer *Packet) {
  UINT32 rows = 0;
  for (UINT32 i = 0; i < Packet->BlockOpCount; ++i) rows += Packet->BlockOps[i].Size != 0 ? 1 : 0;
  // The structure already contains one fragment entry, so three non-empty blocks need room for two
  // more.
  UINTN size = sizeof(Ip4RxDataWrap) + (rows > 1 ? rows - 1 : 0) * sizeof(EFI_IP4_FRAGMENT_DATA);
  auto *wrap = static_cast<Ip4RxDataWrap *>(AllocateZeroPool(size));
  if (!wrap) return nullptr;
  InitializeListHead(&wrap->Link);
  wrap->IpInstance = Instance;
  wrap->Packet = Packet;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecycleReceived, wrap, &wrap->RxData.RecycleSignal))) {
    FreePool(wrap);
    return nullptr;
  }
  EFI_IP4_RECEIVE_DATA &rx = wrap->RxData;
  // For a raw instance the header is part of the data, so the header and option fields stay zero.
  if (!Instance->ConfigData.RawData) {
    UINT32 length = (Packet->NetworkHeader[0] & 0x0F) * 4u;
    rx.HeaderLength = length;
    // Points straight into the packet's storage, which lives until RecycleReceived frees it.
    rx.Header = reinterpret_cast<EFI_IP4_HEADER *>(Packet->NetworkHeader);
    rx.OptionsLength = length - kMinHeaderLength;
    rx.Options = rx.OptionsLength > 0 ? Packet->NetworkHeader + kMinHeaderLength : nullptr;
  }
  rx.DataLength = Packet->TotalSize;
  UINT32 count = rows;
  BuildPacketFragmentTable(Packet, reinterpret_cast<PacketFragment *>(rx.FragmentTable), &count);
  rx.FragmentCount = count;
  return wrap;
}

}  // namespace

// Asks about the service as a whole: the group may have been joined by any of its instances, or be
// the all-systems group.
BOOLEAN IsJoinedGroup(Ip4Service *Service, UINT32 Group) {
  for (IgmpGroup &group : Groups(&Service->Groups))
    if (group.Address == Group) return TRUE;
  return FALSE;
}

// Pairs the oldest packet with the oldest token until either runs out. On a failed allocation the
// packet stays queued and the token pending, so a later call can try again.
EFI_STATUS DeliverQueue(Ip4Instance *Instance) {
  while (!IsListEmpty(&Instance->Received) && Instance->RxTokens.Count > 0) {
    PacketBuffer *packet = Packets(&Instance->Received).First();
    // Clones made by Demultiplex can share storage. A shared packet is replaced by a copy of its
    // own before it is handed out.
    if (packet->RefCount > 1 || (packet->Vector && packet->Vector->RefCount > 1)) {
      PacketBuffer *copy = nullptr;
      if (Instance->ConfigData.RawData) {
        copy = DuplicatePacketBuffer(packet, 0);
      } else {
        UINT32 length = (packet->NetworkHeader[0] & 0x0F) * 4u;
        copy = DuplicatePacketBuffer(packet, kHeadSpace);
        if (copy) {
          // The header is written in front of the data and trimmed off again, so NetworkHeader
          // points into the copy and not into storage about to be released.
          UINT8 *front = AllocatePacketSpace(copy, length, TRUE);
          CopyMem(front, packet->NetworkHeader, length);
          copy->NetworkHeader = front;
          TrimPacketBuffer(copy, length, TRUE);
        }
      }
      if (!copy) return EFI_OUT_OF_RESOURCES;
      // The copy takes the packet's place in the queue before the packet is freed, so the order of
      // arrival is kept.
      InsertAfterEntry(&packet->Link, &copy->Link);
      RemoveEntryList(&packet->Link);
      FreePacketBuffer(packet);
      packet = copy;
    }
    Ip4RxDataWrap *wrap = WrapForDelivery(Instance, packet);
    if (!wrap) return EFI_OUT_OF_RESOURCES;
    // Unlinked only once the wrap exists; from here on the wrap owns the packet.
    RemoveEntryList(&packet->Link);
    {
      TplGuard lock(TPL_NOTIFY);
      InsertTailList(&Instance->Delivered, &wrap->Link);
    }
    VOID *key = nullptr;
    RemoveKeyValueHead(&Instance->RxTokens, &key, nullptr);
    auto *token = static_cast<EFI_IP4_COMPLETION_TOKEN *>(key);
    token->Status = ClipOf(packet)->Status;
    token->Packet.RxData = &wrap->RxData;
    // The token is off the map and fully filled in before its event is signalled, so the receiver
    // may queue it again at once.
    gBS->SignalEvent(token->Event);
  }
  return EFI_SUCCESS;
}

// Consumes the packet. Each accepting instance gets a clone or, if raw, a copy with the header.
// Delivery starts only after all queues are filled.
EFI_STATUS Demultiplex(Ip4Service *Service, PacketBuffer *Packet) {
  HostHeader header = ReadHeader(Packet->NetworkHeader);
  ClipInfo *clip = ClipOf(Packet);
  INTN saved = clip->CastType;
  BOOLEAN taken = FALSE;
  for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
    if (!interface.Configured) continue;
    INTN cast = saved;
    // Multicast and limited broadcast hold for all interfaces alike. Other destinations are rated
    // again per interface, as an address may belong to one and not to the next.
    if (cast != kCastMulticast && cast != kCastLocalBroadcast) {
      if (interface.Ip == 0) {
        cast = kCastLocalHost;
      } else {
        cast = CastOnInterface(&interface, header.Dst);
        if (cast == kCastNone && interface.PromiscRecv) cast = kCastPromiscuous;
      }
    }
    if (cast == kCastNone) continue;
    // InstanceAccepts reads the cast from the shared packet, so it is set for this interface and
    // put back after its instances are done.
    clip->CastType = cast;
    for (Ip4Instance &instance : InterfaceInstances(&interface.IpInstances)) {
      if (instance.State != kInstanceConfigured || instance.ConfigData.ReceiveTimeout == 0xFFFFFFFFu ||
          !InstanceAccepts(&instance, Packet, header))
        continue;
      PacketBuffer *mine = instance.ConfigData.RawData ? RawCopy(Packet) : ClonePacketBuffer(Packet);
      // A failed copy costs only this instance its packet.
      if (!mine) continue;
      ClipOf(mine)->CastType = cast;
      UINT32 timeout = instance.ConfigData.ReceiveTimeout;
      // Microseconds rounded up to whole seconds: 1500000 gives 1 + 1 = 2. A timeout of 0 gives
      // life 0, which AgeReceived does not expire.
      ClipOf(mine)->Life = timeout / 1000000 + (timeout % 1000000 != 0 ? 1 : 0);
      InsertTailList(&instance.Received, &mine->Link);
      taken = TRUE;
    }
    clip->CastType = saved;
  }
  // Given up before delivery, so this reference no longer makes the clones look shared to
  // DeliverQueue.
  FreePacketBuffer(Packet);
  if (!taken) return EFI_NOT_FOUND;
  for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
    if (!interface.Configured) continue;
    for (Ip4Instance &instance : InterfaceInstances(&interface.IpInstances)) DeliverQueue(&instance);
  }
  return EFI_SUCCESS;
}

// The callback given to StartReceiving. Each request brings one frame, so it asks for the next one
// at its end.
VOID AcceptFrame(Ip4Service *Service, PacketBuffer *Packet, EFI_STATUS Status, UINT32 LinkFlag) {
  if (EFI_ERROR(Status) || Service->State == kDestroying) {
    FreePacketBuffer(Packet);
    return;
  }
  BOOLEAN dropped = FALSE;
  PacketBuffer *datagram = PreProcess(Service, Packet, LinkFlag, &dropped);
  if (dropped) {
    // A dropped packet is still owned here. If it was not dropped and there is no datagram,
    // reassembly has kept it.
    ++Service->Dropped;
    FreePacketBuffer(Packet);
  } else if (datagram) {
    ClipOf(datagram)->Status = EFI_SUCCESS;
    UINT8 protocol = datagram->NetworkHeader[9];
    if (protocol == kProtocolIcmp)
      IcmpInput(Service, datagram);
    else if (protocol == kProtocolIgmp)
      IgmpInput(Service, datagram);
    else
      Demultiplex(Service, datagram);
    DispatchDeferredCalls();
  }
  // Tested again, because the calls dispatched above may have begun to tear the service down.
  if (Service->State != kDestroying && Service->DefaultInterface)
    StartReceiving(Service->DefaultInterface, AcceptFrame, Service);
}

EFI_STATUS EFIAPI Receive(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token) {
  if (!This || !Token || !Token->Event) return EFI_INVALID_PARAMETER;
  Ip4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (instance->State != kInstanceConfigured) return EFI_NOT_STARTED;
  for (KeyValueItem &item : ListView<KeyValueItem, &KeyValueItem::Link>(&instance->RxTokens.Used)) {
    auto *held = static_cast<EFI_IP4_COMPLETION_TOKEN *>(item.Key);
    // Neither a token nor an event may be pending twice: two completions through one event could
    // not be told apart.
    if (held == Token || held->Event == Token->Event) return EFI_ACCESS_DENIED;
  }
  EFI_STATUS status = InsertKeyValueTail(&instance->RxTokens, Token, nullptr);
  if (EFI_ERROR(status)) return status;
  // A packet may already be waiting, in which case the token completes before this method returns.
  DeliverQueue(instance);
  DispatchDeferredCalls();
  return EFI_SUCCESS;
}

// Called once per tick for packets still waiting for a token; delivered ones are no longer on this
// list. A life of 2 survives the first tick and is freed on the second.
VOID AgeReceived(Ip4Instance *Instance) {
  for (PacketBuffer &packet : Packets(&Instance->Received)) {
    ClipInfo *clip = ClipOf(&packet);
    if (clip->Life == 0 || --clip->Life > 0) continue;
    RemoveEntryList(&packet.Link);
    FreePacketBuffer(&packet);
  }
}

}  // namespace ip4
