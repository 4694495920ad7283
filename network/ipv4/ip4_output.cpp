// The transmit path: EFI_IP4_PROTOCOL.Transmit, the output routine that instances and
// the driver's own ICMP and IGMP messages share, headers and fragmentation.
//
// Headers go into the head space every packet and fragment reserves, and fragments point
// into the datagram's storage, so a fragmented datagram is never copied.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "ip4_records.h"
#include "network/deferred_calls.h"
#include "network/ipv4_address.h"

namespace ip4 {

// Completion for the later fragments. It ignores Status, so their outcome does not reach the
// user's token; Context is there only for FrameOfPacket to match.
VOID FreeSentPacket(Ip4Instance *Instance, PacketBuffer *Packet, EFI_STATUS Status, UINT32 Flag, VOID *Context) {
  FreePacketBuffer(Packet);
}

namespace {

// The datagram's storage died: the datagram and all its fragments are gone.
VOID ReleaseTxWrap(VOID *Argument) {
  auto *wrap = static_cast<Ip4TxTokenWrap *>(Argument);
  if (wrap->IpSecRecycleSignal) gBS->SignalEvent(wrap->IpSecRecycleSignal);
  Ip4Instance *instance = wrap->IpInstance;
  // Removed before the event is signalled, so that the user may pass the same token to Transmit
  // again from its notification. There is no item when the insertion in Transmit failed.
  if (KeyValueItem *item = FindKeyValueItem(&instance->TxTokens, wrap->Token))
    RemoveKeyValueItem(&instance->TxTokens, item);
  // Sent is FALSE when Transmit itself returns the error; the user then gets no event as well.
  if (wrap->Sent) {
    gBS->SignalEvent(wrap->Token->Event);
    DispatchDeferredCalls();
  }
  FreePool(wrap);
}

// Completion for an unfragmented datagram or its first fragment, whose status is the one the user
// sees. The event waits until the storage is released, so it is not signalled while later
// fragments are still in flight.
VOID PacketSent(Ip4Instance *Instance, PacketBuffer *Packet, EFI_STATUS Status, UINT32 Flag, VOID *Context) {
  auto *wrap = static_cast<Ip4TxTokenWrap *>(Context);
  // Written first, because freeing the packet can run ReleaseTxWrap, which signals the event and
  // frees the wrap.
  wrap->Token->Status = Status;
  FreePacketBuffer(Packet);
}

BOOLEAN IsInterfaceBroadcast(const Ip4Interface *Interface, UINT32 Address) {
  // Depends on the numeric order of the kCast values: everything from kCastLocalBroadcast upwards
  // counts as a broadcast.
  return CastOnInterface(Interface, Address) >= kCastLocalBroadcast;
}

// The interface a datagram without an instance leaves by.
Ip4Interface *SelectInterface(Ip4Service *Service, HostHeader *Header) {
  Ip4Interface *chosen = nullptr;
  for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
    // With a mask of 0xFFFFFF00, two addresses that differ only in the last byte XOR to zero under
    // the mask. An interface with a zero mask matches every destination, which is why a choice
    // without an address is reconsidered below.
    if (interface.Configured && ((Header->Dst ^ interface.Ip) & interface.SubnetMask) == 0) {
      chosen = &interface;
      break;
    }
  }
  // Next choice is the interface that owns the source address the message already carries.
  if ((!chosen || chosen->Ip == 0) && Header->Src != 0) {
    for (Ip4Interface &interface : Interfaces(&Service->Interfaces))
      if (interface.Configured && interface.Ip == Header->Src) {
        chosen = &interface;
        break;
      }
  }
  if (!chosen || chosen->Ip == 0) {
    // Last resort: the first configured interface with an address, or failing that the last
    // configured one without. Null comes back only if none is configured.
    Ip4Interface *last = nullptr;
    chosen = nullptr;
    for (Ip4Interface &interface : Interfaces(&Service->Interfaces)) {
      if (!interface.Configured) continue;
      last = &interface;
      if (interface.Ip != 0) {
        chosen = &interface;
        break;
      }
    }
    if (!chosen) chosen = last;
  }
  return chosen;
}

// Returns 0 for no route. The next hop is copied before the reference on the cache entry is
// dropped.
UINT32 LookupNextHop(Ip4RouteTable *Table, UINT32 Dst, UINT32 Src) {
  Ip4RouteCacheEntry *entry = RouteLookup(Table, Dst, Src);
  if (!entry) return 0;
  UINT32 next = entry->NextHop;
  ReleaseCacheEntry(entry);
  return next;
}

}  // namespace

// Writes the header into the packet's head space and completes HeaderLength and TotalLength in the
// caller's Header. Fragment must be set beforehand, since it decides which options are copied.
EFI_STATUS PrependHeader(PacketBuffer *Packet, HostHeader *Header, const UINT8 *Options, UINT32 OptionsLength) {
  UINT8 copied[kMaxOptionsLength + 4] = {};
  UINT32 length = 0;
  // Only the offset bits count here, so the flag bits do not change which fragment is the first.
  BOOLEAN first = (Header->Fragment & kFragmentOffsetMask) == 0;
  for (UINT32 at = 0; at < OptionsLength && length < kMaxOptionsLength;) {
    UINT8 type = Options[at];
    if (type == 0) break;
    if (type == 1) {
      copied[length++] = 1;
      ++at;
      continue;
    }
    UINT32 len = at + 1 < OptionsLength ? Options[at + 1] : 0;
    // A length below 2 would not get past the option's own two bytes, and a longer one than what
    // remains would read beyond the options. Copying stops there.
    if (len < 2 || len > OptionsLength - at) break;
    // The first fragment carries every option, later ones only those with the copy bit: type 0x83
    // is repeated in each fragment, type 0x07 is not.
    if (first || (type & 0x80) != 0) {
      if (length + len > kMaxOptionsLength) break;
      CopyMem(copied + length, Options + at, len);
      length += len;
    }
    at += len;
  }
  // Rounded up to whole 32-bit words, with the zeroed array supplying the padding: 7 bytes of
  // options become 8 and the header 28.
  length = (length + 3) & ~3u;
  UINT8 *bytes = AllocatePacketSpace(Packet, kMinHeaderLength + length, TRUE);
  if (!bytes) return EFI_BAD_BUFFER_SIZE;
  Header->HeaderLength = static_cast<UINT8>(kMinHeaderLength + length);
  // Taken after the space was allocated, so the total includes the header.
  Header->TotalLength = static_cast<UINT16>(Packet->TotalSize);
  WriteHeader(bytes, *Header, copied, length);
  Packet->NetworkHeader = bytes;
  return EFI_SUCCESS;
}

// On success the callback takes care of the packet. On any error the packet remains the caller's
// to free, and fragments already handed over are cancelled.
EFI_STATUS Output(Ip4Service *Service, Ip4Instance *Instance, PacketBuffer *Packet, HostHeader *Header,
                  const UINT8 *Options, UINT32 OptionsLength, UINT32 Gateway, FrameCallback Callback,
                  VOID *Context) {
  Ip4Interface *interface = nullptr;
  if (Instance) {
    interface = Instance->Interface;
    if (!interface) return EFI_NO_MAPPING;
  } else {
    interface = SelectInterface(Service, Header);
    if (!interface) return EFI_NO_MAPPING;
    if (Header->Src == 0) Header->Src = interface->Ip;
  }
  UINT32 header_length = ((OptionsLength + 3) & ~3u) + kMinHeaderLength;
  // A raw datagram keeps the identification its sender wrote. The others get one number here,
  // before any splitting, so all fragments of a datagram share it.
  if (!Instance || !Instance->ConfigData.RawData) {
    Header->HeaderLength = static_cast<UINT8>(header_length);
    Header->Id = gIdentification++;
  }

  UINT32 next_hop = 0;
  // Broadcast and multicast go straight to the link; neither a gateway nor the route tables are
  // consulted for them.
  if (Header->Dst == kBroadcast || IsInterfaceBroadcast(interface, Header->Dst)) {
    next_hop = kBroadcast;
  } else if ((Header->Dst & 0xF0000000u) == 0xE0000000u) {
    next_hop = Header->Dst;
  } else if (Gateway != 0) {
    next_hop = Gateway;
  } else {
    // The instance's own routes take precedence over the default table.
    if (Instance) next_hop = LookupNextHop(Instance->RouteTable, Header->Dst, Header->Src);
    if (next_hop == 0) next_hop = LookupNextHop(Service->DefaultRouteTable, Header->Dst, Header->Src);
    // The driver's own replies reach a host on the subnet of the interface they leave by
    // also when that subnet is an instance's, not the default one's.
    if (next_hop == 0 && !Instance && interface->Ip != 0 && ((Header->Dst ^ interface->Ip) & interface->SubnetMask) == 0)
      next_hop = Header->Dst;
    if (next_hop == 0) return EFI_NOT_FOUND;
  }

  UINT32 mtu = Service->MaxPacketSize;
  // MaxPacketSize leaves out the minimum header, so that is added back: with 1480, a payload of
  // 1480 and a 20-byte header just fit into 1500.
  if (header_length + Packet->TotalSize <= mtu + kMinHeaderLength) {
    EFI_STATUS status = PrependHeader(Packet, Header, Options, OptionsLength);
    if (EFI_ERROR(status)) return status;
    return SendFrame(interface, Instance, Packet, next_hop, Callback, Context);
  }

  if (Instance && Instance->ConfigData.RawData) return EFI_BAD_BUFFER_SIZE;
  // Fragment offsets count units of 8 bytes, so every fragment but the last must carry a multiple
  // of 8. With 1480 and no options that is 1480; with 4 bytes of options, 1476 is cut to 1472.
  UINT32 payload = (mtu + kMinHeaderLength - header_length) & ~7u;
  if (payload == 0) return EFI_BAD_BUFFER_SIZE;
  UINT32 size = Packet->TotalSize;
  UINT32 count = (size + payload - 1) / payload;
  UINT16 base = Header->Fragment & kDontFragment;
  EFI_STATUS status = EFI_SUCCESS;
  // Works from the last fragment back to the second, while the datagram is still whole. 3000 bytes
  // at 1480 each make three: index 2 has offset 2960 and 40 bytes, index 1 has offset 1480 and
  // 1480 bytes.
  for (UINT32 index = count - 1; index >= 1 && !EFI_ERROR(status); --index) {
    UINT32 offset = index * payload;
    UINT32 length = index == count - 1 ? size - offset : payload;
    PacketBuffer *fragment = GetPacketFragment(Packet, offset, length, kHeadSpace);
    if (!fragment) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    HostHeader header = *Header;
    // Offset 2960 is stored as 370. Every fragment except the last says that more follow.
    header.Fragment = static_cast<UINT16>(base | (offset / 8) | (index == count - 1 ? 0 : kMoreFragments));
    status = PrependHeader(fragment, &header, Options, OptionsLength);
    // The datagram goes along as Context, so that FrameOfPacket can find its fragments.
    if (!EFI_ERROR(status)) status = SendFrame(interface, Instance, fragment, next_hop, FreeSentPacket, Packet);
    // A failed SendFrame does not call back, so the fragment is freed here.
    if (EFI_ERROR(status)) FreePacketBuffer(fragment);
  }
  if (!EFI_ERROR(status)) {
    // The datagram itself becomes the first fragment. Trimming it or adding its header any earlier
    // would disturb the range the other fragments are taken from.
    TrimPacketBuffer(Packet, size - payload, FALSE);
    Header->Fragment = static_cast<UINT16>(base | kMoreFragments);
    status = PrependHeader(Packet, Header, Options, OptionsLength);
    if (!EFI_ERROR(status)) status = SendFrame(interface, Instance, Packet, next_hop, Callback, Context);
  }
  // A datagram with a missing fragment is useless to the receiver, so those still under way are
  // withdrawn.
  if (EFI_ERROR(status)) CancelFrames(interface, status, FrameOfPacket, Packet);
  return status;
}

namespace {

EFI_STATUS CheckTransmit(Ip4Instance *Instance, EFI_IP4_COMPLETION_TOKEN *Token) {
  if (!Token || !Token->Event || !Token->Packet.TxData) return EFI_INVALID_PARAMETER;
  EFI_IP4_TRANSMIT_DATA *tx = Token->Packet.TxData;
  if (tx->TotalDataLength == 0 || tx->FragmentCount == 0) return EFI_INVALID_PARAMETER;
  if (tx->TotalDataLength > 0xFFFF) return EFI_BAD_BUFFER_SIZE;
  // Summed in 64 bits, so that lengths cannot wrap round: 0xFFFFFFFF and 2 would look like 1 in 32
  // bits.
  UINT64 sum = 0;
  for (UINT32 i = 0; i < tx->FragmentCount; ++i) {
    if (!tx->FragmentTable[i].FragmentBuffer || tx->FragmentTable[i].FragmentLength == 0)
      return EFI_INVALID_PARAMETER;
    sum += tx->FragmentTable[i].FragmentLength;
  }
  if (sum != tx->TotalDataLength) return EFI_INVALID_PARAMETER;
  // A raw datagram brings its own header and options, which Transmit checks when it reads them.
  if (Instance->ConfigData.RawData) return EFI_SUCCESS;
  if (tx->OptionsLength > kMaxOptionsLength || (tx->OptionsLength > 0 && !tx->OptionsBuffer) ||
      (tx->OptionsLength > 0 &&
       !OptionsAreValid(static_cast<const UINT8 *>(tx->OptionsBuffer), tx->OptionsLength, FALSE)))
    return EFI_INVALID_PARAMETER;
  const Ip4Interface *interface = Instance->Interface;
  if (EFI_IP4_OVERRIDE_DATA *override = tx->OverrideData) {
    UINT32 source = Ipv4ToHost(override->SourceAddress);
    UINT32 gateway = Ipv4ToHost(override->GatewayAddress);
    if (ClassOfIpv4Address(source) >= 4 || source == kBroadcast || IsInterfaceBroadcast(interface, source))
      return EFI_INVALID_PARAMETER;
    // A gateway of 0 means none was given. Any other must be a single host on the interface's
    // subnet, as it is used directly as the next hop.
    if (gateway != 0 && (ClassOfIpv4Address(gateway) >= 4 || ((gateway ^ interface->Ip) & interface->SubnetMask) != 0 ||
                         IsInterfaceBroadcast(interface, gateway)))
      return EFI_INVALID_PARAMETER;
  }
  UINT32 header_length = ((tx->OptionsLength + 3) & ~3u) + kMinHeaderLength;
  // The header length field counts 32-bit words in four bits, so 15 words or 60 bytes is the
  // limit; the total length field has 16 bits.
  if (header_length > 60 || header_length + tx->TotalDataLength > 0xFFFF) return EFI_BAD_BUFFER_SIZE;
  return EFI_SUCCESS;
}

BOOLEAN TokenInUse(KeyValueMap *Map, EFI_IP4_COMPLETION_TOKEN *Token) {
  for (KeyValueItem &item : ListView<KeyValueItem, &KeyValueItem::Link>(&Map->Used)) {
    auto *held = static_cast<EFI_IP4_COMPLETION_TOKEN *>(item.Key);
    // A shared event is refused as well, since the user could not tell which of the two
    // transmissions it reports.
    if (held == Token || held->Event == Token->Event) return TRUE;
  }
  return FALSE;
}

}  // namespace

// Checks the token, builds the header and wraps the user's buffers in a packet without copying
// them. The buffers and the token therefore stay in use until the event is signalled.
EFI_STATUS EFIAPI Transmit(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token) {
  if (!This) return EFI_INVALID_PARAMETER;
  Ip4Instance *instance = InstanceFromProtocol(This);
  if (instance->State != kInstanceConfigured) return EFI_NOT_STARTED;
  // Keeps the deferred work, which also runs at TPL_CALLBACK, from interrupting while the token
  // map and the frame lists change.
  TplGuard tpl(TPL_CALLBACK);
  if (!HasMapping(instance)) return EFI_NO_MAPPING;
  EFI_STATUS status = CheckTransmit(instance, Token);
  if (EFI_ERROR(status)) return status;
  if (TokenInUse(&instance->TxTokens, Token)) return EFI_ACCESS_DENIED;

  EFI_IP4_TRANSMIT_DATA *tx = Token->Packet.TxData;
  const EFI_IP4_CONFIG_DATA &config = instance->ConfigData;
  HostHeader header{};
  const UINT8 *options = nullptr;
  UINT32 options_length = 0;
  UINT32 gateway = 0;
  EFI_IP4_FRAGMENT_DATA &first = tx->FragmentTable[0];
  // The first row of the user's table is changed for a raw datagram and put back once the packet
  // is built.
  EFI_IP4_FRAGMENT_DATA saved = first;
  if (config.RawData) {
    auto *raw = static_cast<const UINT8 *>(first.FragmentBuffer);
    if (first.FragmentLength < kMinHeaderLength || (raw[0] & 0x0F) < 5) return EFI_INVALID_PARAMETER;
    header = ReadHeader(raw);
    // The whole header must be in the first fragment, which is stepped past it.
    if (header.HeaderLength > first.FragmentLength) return EFI_INVALID_PARAMETER;
    // Output does not split raw datagrams, so one that allows fragmentation is turned away.
    if ((header.Fragment & kDontFragment) == 0) return EFI_INVALID_PARAMETER;
    if (tx->TotalDataLength > instance->Service->MaxPacketSize) return EFI_BAD_BUFFER_SIZE;
    options = raw + kMinHeaderLength;
    options_length = header.HeaderLength - kMinHeaderLength;
  } else {
    header.Dst = Ipv4ToHost(tx->DestinationAddress);
    if (EFI_IP4_OVERRIDE_DATA *override = tx->OverrideData) {
      header.Protocol = override->Protocol;
      header.Tos = override->TypeOfService;
      header.Ttl = override->TimeToLive;
      header.Fragment = override->DoNotFragment ? kDontFragment : 0;
      header.Src = Ipv4ToHost(override->SourceAddress);
      gateway = Ipv4ToHost(override->GatewayAddress);
    } else {
      header.Protocol = config.DefaultProtocol;
      header.Tos = config.TypeOfService;
      header.Ttl = config.TimeToLive;
      header.Fragment = config.DoNotFragment ? kDontFragment : 0;
      header.Src = instance->Interface->Ip;
    }
    options = static_cast<const UINT8 *>(tx->OptionsBuffer);
    options_length = tx->OptionsLength;
    // The same limit Output applies before it splits, tested here so that a datagram marked
    // do-not-fragment is refused instead.
    if ((header.Fragment & kDontFragment) != 0 &&
        ((options_length + 3) & ~3u) + tx->TotalDataLength > instance->Service->MaxPacketSize)
      return EFI_BAD_BUFFER_SIZE;
  }

  Ip4TxTokenWrap *wrap = AllocateZeroPoolOf<Ip4TxTokenWrap>();
  if (!wrap) return EFI_OUT_OF_RESOURCES;
  wrap->IpInstance = instance;
  wrap->Token = Token;
  // Microseconds rounded up to seconds: 1500000 gives 2. A timeout of 0 gives 0, which
  // AgeTransmits takes as no limit.
  wrap->Life = (config.TransmitTimeout + 999999) / 1000000;
  // A raw datagram's header is the start of the first fragment; it is rebuilt in front.
  UINT8 raw_header[60];
  if (config.RawData) {
    CopyMem(raw_header, first.FragmentBuffer, header.HeaderLength);
    options = raw_header + kMinHeaderLength;
    first.FragmentBuffer = static_cast<UINT8 *>(first.FragmentBuffer) + header.HeaderLength;
    first.FragmentLength -= header.HeaderLength;
  }
  PacketBuffer *packet =
      PacketBufferFromFragments(reinterpret_cast<PacketFragment *>(tx->FragmentTable), tx->FragmentCount, kHeadSpace,
                                0, ReleaseTxWrap, wrap);
  first = saved;
  if (!packet) {
    FreePool(wrap);
    return EFI_OUT_OF_RESOURCES;
  }
  wrap->Packet = packet;
  Token->Status = EFI_NOT_READY;
  status = InsertKeyValueTail(&instance->TxTokens, Token, wrap);
  if (EFI_ERROR(status)) {
    // Freeing the packet runs ReleaseTxWrap, which frees the wrap too; with Sent still FALSE the
    // event stays quiet.
    FreePacketBuffer(packet);
    return EFI_OUT_OF_RESOURCES;
  }
  // Set before Output, because the datagram may complete before that call returns.
  wrap->Sent = TRUE;
  status = Output(instance->Service, instance, packet, &header, options, options_length, gateway, PacketSent, wrap);
  if (EFI_ERROR(status)) {
    // Cleared before the packet is freed, so that the returned error is the only report.
    wrap->Sent = FALSE;
    FreePacketBuffer(packet);
    return status;
  }
  // Finishes sends that MNP completed at once before returning to the user.
  DispatchDeferredCalls();
  return EFI_SUCCESS;
}

VOID AgeTransmits(Ip4Instance *Instance) {
  for (KeyValueItem &item : ListView<KeyValueItem, &KeyValueItem::Link>(&Instance->TxTokens.Used)) {
    auto *wrap = static_cast<Ip4TxTokenWrap *>(item.Value);
    // A life of 2 drops to 1 on the first call and to 0 on the second, which cancels. Later calls
    // skip the 0, so each datagram is cancelled for its age only once.
    if (wrap->Life == 0 || --wrap->Life > 0) continue;
    // Frames still waiting for ARP complete inside this call, which can free the wrap and its map
    // item; neither may be used afterwards.
    if (Instance->Interface) CancelFrames(Instance->Interface, EFI_ABORTED, FrameOfPacket, wrap->Packet);
  }
}

}  // namespace ip4
