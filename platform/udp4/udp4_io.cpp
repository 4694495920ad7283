// Datagrams between an instance and its IPv4 child: the UDP header, the checksum with
// its pseudo header (RFC 768), port matching, ICMP errors, the receive queue.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "internet_checksum.h"
#include "udp4.h"

namespace udp4 {

namespace {

using Wraps = ListView<RxWrap, &RxWrap::Link>;
using Tokens = ListView<TokenEntry, &TokenEntry::Link>;

constexpr UINT8 kIcmpProtocol = 1;
constexpr UINT8 kIcmpUnreachable = 3;
constexpr UINT8 kIcmpTimeExceeded = 11;
constexpr UINT8 kIcmpParameterProblem = 12;

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

// Runs when the caller signals the recycle event of a delivered datagram. The wrap is then on the
// Delivered list, or linked to itself if DestroyChild has detached it, so the unlink works in both
// cases.
VOID EFIAPI RecycleDone(EFI_EVENT Event, VOID *Context) {
  auto *wrap = static_cast<RxWrap *>(Context);
  RemoveEntryList(&wrap->Link);
  FreeRxWrap(wrap);
}

// Gathers the fragments of one completed IPv4 receive into a buffer, gives the IPv4 data back,
// then routes the copy by protocol: UDP to AcceptDatagram, ICMP to IcmpErrorStatus. It ends by
// asking for the next packet, which keeps reception going.
VOID EFIAPI IpReceiveDone(EFI_EVENT Event, VOID *Context) {
  auto *instance = static_cast<Udp4Instance *>(Context);
  instance->Receiving = FALSE;
  EFI_IP4_RECEIVE_DATA *data = instance->IpRx.Packet.RxData;
  EFI_STATUS status = instance->IpRx.Status;
  // Routelle hands an ICMP error about our datagrams over as a packet with that status.
  if ((status == EFI_SUCCESS || status == EFI_ICMP_ERROR) && data) {
    UINT8 *copy = static_cast<UINT8 *>(AllocatePool(data->DataLength ? data->DataLength : 1));
    EFI_IP4_HEADER header{};
    BOOLEAN has_header = data->Header != nullptr;
    if (has_header) CopyMem(&header, data->Header, sizeof header);
    UINT32 length = 0;
    if (copy)
      for (UINT32 i = 0; i < data->FragmentCount && length < data->DataLength; ++i) {
        UINT32 piece = data->FragmentTable[i].FragmentLength;
        // Clamps to the bytes left, so fragment lengths that add up to more than DataLength cannot
        // overrun the copy.
        if (piece > data->DataLength - length) piece = data->DataLength - length;
        CopyMem(copy + length, data->FragmentTable[i].FragmentBuffer, piece);
        length += piece;
      }
    gBS->SignalEvent(data->RecycleSignal);  // data is gone after this
    if (copy && has_header) {
      if (header.Protocol == kUdpProtocol && status == EFI_SUCCESS) {
        AcceptDatagram(instance, &header, copy, length);
      } else if (header.Protocol == kIcmpProtocol) {
        EFI_STATUS error = IcmpErrorStatus(instance, copy, length);
        if (EFI_ERROR(error)) instance->IcmpError = error;
      }
      DeliverQueued(instance);
    }
    FreePool(copy);
  } else if (status == EFI_ICMP_ERROR || status == EFI_NETWORK_UNREACHABLE || status == EFI_HOST_UNREACHABLE ||
             status == EFI_PROTOCOL_UNREACHABLE || status == EFI_PORT_UNREACHABLE) {
    instance->IcmpError = status;
    DeliverQueued(instance);
  }
  // An aborted receive is not renewed here. If the instance has been configured again in the
  // meantime, TimerTick queues the next one.
  if (status != EFI_ABORTED && instance->Configured) QueueIpReceive(instance);
}

// Passes the IPv4 result on to the caller's token. The record is unlinked and freed before the
// signal, so the caller's notify function can submit the same token again without TokenQueued
// finding it.
VOID EFIAPI TransmitDone(EFI_EVENT Event, VOID *Context) {
  auto *record = static_cast<TxRecord *>(Context);
  RemoveEntryList(&record->Link);
  EFI_UDP4_COMPLETION_TOKEN *token = record->Token;
  token->Status = record->IpToken.Status;
  gBS->CloseEvent(record->IpToken.Event);
  FreePool(record);
  gBS->SignalEvent(token->Event);
}

}  // namespace

VOID FreeRxWrap(RxWrap *Wrap) {
  if (Wrap->RxData.RecycleSignal) gBS->CloseEvent(Wrap->RxData.RecycleSignal);
  FreePool(Wrap);
}

// Keeps at most one IPv4 receive outstanding per instance, tracked by Receiving. The event is
// created on first use and kept for later receives until DestroyChild closes it. Failures are not
// reported: TimerTick calls this again on its next tick.
VOID QueueIpReceive(Udp4Instance *Instance) {
  if (Instance->Receiving || !Instance->Configured || !Instance->Ip) return;
  if (!Instance->IpRx.Event &&
      EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IpReceiveDone, Instance, &Instance->IpRx.Event)))
    return;
  Instance->IpRx.Status = EFI_NOT_READY;
  Instance->IpRx.Packet.RxData = nullptr;
  // Set first: IPv4 may complete the token inside the call.
  Instance->Receiving = TRUE;
  if (EFI_ERROR(Instance->Ip->Receive(Instance->Ip, &Instance->IpRx))) Instance->Receiving = FALSE;
}

// FALSE also covers a full queue and a failed allocation; in each case the datagram is dropped.
// TRUE means only that it is queued, and the caller must run DeliverQueued to complete a token
// with it.
BOOLEAN AcceptDatagram(Udp4Instance *Instance, const EFI_IP4_HEADER *Header, const UINT8 *Datagram, UINT32 Length) {
  if (Length < kHeaderLength) return FALSE;
  UINT32 udp_length = ReadBigEndian16(Datagram + 4);
  // The UDP length may be shorter than the IPv4 data, and what lies past it is ignored: 40 bytes
  // received with a UDP length of 30 give a payload of 22.
  if (udp_length < kHeaderLength || udp_length > Length) return FALSE;
  // A zero checksum field means the sender computed none, so there is nothing to verify.
  if (ReadBigEndian16(Datagram + 6) != 0) {
    UINT32 sum = internet::PseudoHeaderSum(Header->SourceAddress.Addr, Header->DestinationAddress.Addr, kUdpProtocol,
                                           udp_length);
    if (internet::ChecksumFinish(internet::ChecksumAdd(sum, Datagram, udp_length)) != 0) return FALSE;
  }
  const EFI_UDP4_CONFIG_DATA &config = Instance->Config;
  UINT16 source_port = ReadBigEndian16(Datagram);
  UINT16 destination_port = ReadBigEndian16(Datagram + 2);
  if (!config.AcceptAnyPort && destination_port != config.StationPort) return FALSE;
  if (config.RemotePort && source_port != config.RemotePort) return FALSE;
  if (!IsZero(config.RemoteAddress) && CompareMem(&config.RemoteAddress, &Header->SourceAddress, 4) != 0)
    return FALSE;
  if (Instance->Queued >= kQueueLimit) return FALSE;
  UINT32 payload = udp_length - kHeaderLength;
  auto *wrap = static_cast<RxWrap *>(AllocateZeroPool(sizeof(RxWrap) + payload));
  if (!wrap) return FALSE;
  wrap->Instance = Instance;
  CopyMem(wrap->Data, Datagram + kHeaderLength, payload);
  EFI_UDP4_RECEIVE_DATA &rx = wrap->RxData;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecycleDone, wrap, &rx.RecycleSignal))) {
    FreePool(wrap);
    return FALSE;
  }
  rx.UdpSession.SourceAddress = Header->SourceAddress;
  rx.UdpSession.SourcePort = source_port;
  rx.UdpSession.DestinationAddress = Header->DestinationAddress;
  rx.UdpSession.DestinationPort = destination_port;
  rx.DataLength = payload;
  rx.FragmentCount = 1;
  rx.FragmentTable[0] = {payload, wrap->Data};
  if (gRT) gRT->GetTime(&rx.TimeStamp, nullptr);
  // ReceiveTimeout is in microseconds, the clock in 100 ns units.
  wrap->Deadline = config.ReceiveTimeout ? Instance->Service->Clock + UINT64(config.ReceiveTimeout) * 10 : 0;
  InsertTailList(&Instance->RxQueue, &wrap->Link);
  ++Instance->Queued;
  return TRUE;
}

// The quoted datagram is one this host sent, so its source port, the first field of the quoted UDP
// header, is what must equal StationPort.
EFI_STATUS IcmpErrorStatus(const Udp4Instance *Instance, const UINT8 *Message, UINT32 Length) {
  // Type, code, checksum, 4 unused bytes, then the offending IPv4 header and 8 bytes of it.
  if (Length < 8 + 20 + 8) return EFI_SUCCESS;
  UINT8 type = Message[0], code = Message[1];
  if (type != kIcmpUnreachable && type != kIcmpTimeExceeded && type != kIcmpParameterProblem) return EFI_SUCCESS;
  const UINT8 *inner = Message + 8;
  // For a first byte of 0x46 the version is 4 and the header 6 * 4 = 24 bytes, so the message
  // needs 8 + 24 + 8 = 40 bytes, more than the 36 checked above.
  UINT32 inner_header = UINT32(inner[0] & 0x0F) * 4;
  if ((inner[0] >> 4) != 4 || inner_header < 20 || Length < 8 + inner_header + 8 || inner[9] != kUdpProtocol)
    return EFI_SUCCESS;
  const UINT8 *udp = inner + inner_header;
  if (ReadBigEndian16(udp) != Instance->Config.StationPort) return EFI_SUCCESS;
  if (type != kIcmpUnreachable) return EFI_ICMP_ERROR;
  switch (code) {
    case 0:
      return EFI_NETWORK_UNREACHABLE;
    case 1:
      return EFI_HOST_UNREACHABLE;
    case 2:
      return EFI_PROTOCOL_UNREACHABLE;
    case 3:
      return EFI_PORT_UNREACHABLE;
    default:
      return EFI_ICMP_ERROR;
  }
}

// Pairs waiting tokens with results in order until either side runs out. A pending ICMP error goes
// ahead of queued datagrams, completes a single token without data and is then cleared.
VOID DeliverQueued(Udp4Instance *Instance) {
  while (!IsListEmpty(&Instance->RxTokens)) {
    auto *entry = ContainerOf(Instance->RxTokens.ForwardLink, &TokenEntry::Link);
    EFI_UDP4_COMPLETION_TOKEN *token = entry->Token;
    if (EFI_ERROR(Instance->IcmpError)) {
      token->Status = Instance->IcmpError;
      token->Packet.RxData = nullptr;
      Instance->IcmpError = EFI_SUCCESS;
    } else if (!IsListEmpty(&Instance->RxQueue)) {
      auto *wrap = ContainerOf(Instance->RxQueue.ForwardLink, &RxWrap::Link);
      RemoveEntryList(&wrap->Link);
      --Instance->Queued;
      InsertTailList(&Instance->Delivered, &wrap->Link);
      token->Status = EFI_SUCCESS;
      token->Packet.RxData = &wrap->RxData;
    } else {
      return;
    }
    // The entry goes before the signal, so a notify function may call Receive with the same token.
    RemoveEntryList(&entry->Link);
    FreePool(entry);
    gBS->SignalEvent(token->Event);
  }
}

// Ages only datagrams still waiting for a token; those on Delivered are in the caller's hands. The
// clock moves in 100 ms steps: a ReceiveTimeout of 250000 microseconds is 2500000 clock units, so
// the datagram goes on the third tick after it was queued.
VOID DropExpired(Udp4Instance *Instance, UINT64 Clock) {
  for (RxWrap &wrap : Wraps(&Instance->RxQueue))
    if (wrap.Deadline && Clock >= wrap.Deadline) {
      RemoveEntryList(&wrap.Link);
      --Instance->Queued;
      FreeRxWrap(&wrap);
    }
}

// Addresses and ports come from the configuration unless the session data gives nonzero ones. The
// TxRecord holds the header and fragment table until TransmitDone. The caller's fragments are
// referenced, not copied, so they must stay in place until the token completes. On an error return
// the token is not signalled.
EFI_STATUS SendDatagram(Udp4Instance *Instance, EFI_UDP4_COMPLETION_TOKEN *Token) {
  EFI_UDP4_TRANSMIT_DATA *tx = Token->Packet.TxData;
  const EFI_UDP4_CONFIG_DATA &config = Instance->Config;
  EFI_IPv4_ADDRESS destination = config.RemoteAddress, source = {};
  UINT16 destination_port = config.RemotePort, source_port = config.StationPort;
  BOOLEAN override = tx->GatewayAddress != nullptr;
  if (EFI_UDP4_SESSION_DATA *session = tx->UdpSessionData) {
    if (!IsZero(session->DestinationAddress)) destination = session->DestinationAddress;
    if (session->DestinationPort) destination_port = session->DestinationPort;
    if (session->SourcePort) source_port = session->SourcePort;
    if (!IsZero(session->SourceAddress)) {
      source = session->SourceAddress;
      override = TRUE;
    }
  }
  if (IsZero(destination) || destination_port == 0) return EFI_INVALID_PARAMETER;
  // The UDP checksum covers the source address, so it has to be known here even when the caller
  // leaves the choice to IPv4.
  if (IsZero(source)) {
    EFI_IP4_MODE_DATA mode;
    EFI_STATUS status = Instance->Ip->GetModeData(Instance->Ip, &mode, nullptr, nullptr);
    if (EFI_ERROR(status)) return status;
    if (!mode.IsConfigured) return EFI_NO_MAPPING;
    source = mode.ConfigData.StationAddress;
  }
  // The IPv4 transmit data already has one fragment slot, which takes the UDP header, so
  // FragmentCount more are enough.
  UINTN size = sizeof(TxRecord) + sizeof(EFI_IP4_FRAGMENT_DATA) * tx->FragmentCount;
  auto *record = static_cast<TxRecord *>(AllocateZeroPool(size));
  if (!record) return EFI_OUT_OF_RESOURCES;
  record->Instance = Instance;
  record->Token = Token;
  UINT32 length = kHeaderLength + tx->DataLength;
  WriteBigEndian16(record->Header, source_port);
  WriteBigEndian16(record->Header + 2, destination_port);
  WriteBigEndian16(record->Header + 4, static_cast<UINT16>(length));
  UINT32 sum = internet::PseudoHeaderSum(source.Addr, destination.Addr, kUdpProtocol, length);
  sum = internet::ChecksumAdd(sum, record->Header, kHeaderLength);
  UINTN offset = kHeaderLength;
  for (UINT32 i = 0; i < tx->FragmentCount; ++i) {
    // A fragment can start at an odd offset: after the 8-byte header and a 3-byte fragment the
    // next begins at 11, and its bytes must be paired by their place in the datagram.
    sum = internet::ChecksumAddAt(sum, tx->FragmentTable[i].FragmentBuffer, tx->FragmentTable[i].FragmentLength,
                                  offset);
    offset += tx->FragmentTable[i].FragmentLength;
  }
  UINT16 checksum = internet::ChecksumFinish(sum);
  // A computed zero goes out as 0xFFFF, since zero on the wire means no checksum.
  WriteBigEndian16(record->Header + 6, checksum ? checksum : 0xFFFF);

  EFI_IP4_TRANSMIT_DATA &ip = record->IpData;
  ip.DestinationAddress = destination;
  ip.TotalDataLength = length;
  ip.FragmentTable[0] = {kHeaderLength, record->Header};
  ip.FragmentCount = 1;
  for (UINT32 i = 0; i < tx->FragmentCount; ++i)
    if (tx->FragmentTable[i].FragmentLength)  // IPv4 takes no empty fragments
      ip.FragmentTable[ip.FragmentCount++] = {tx->FragmentTable[i].FragmentLength, tx->FragmentTable[i].FragmentBuffer};
  // The override carries a full set of per-datagram settings, so the configured ones are copied in
  // beside the changed source or gateway.
  if (override) {
    record->Override.SourceAddress = source;
    if (tx->GatewayAddress) record->Override.GatewayAddress = *tx->GatewayAddress;
    record->Override.Protocol = kUdpProtocol;
    record->Override.TypeOfService = config.TypeOfService;
    record->Override.TimeToLive = config.TimeToLive;
    record->Override.DoNotFragment = config.DoNotFragment;
    ip.OverrideData = &record->Override;
  }
  record->IpToken.Packet.TxData = &ip;
  EFI_STATUS status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TransmitDone, record, &record->IpToken.Event);
  if (EFI_ERROR(status)) {
    FreePool(record);
    return status;
  }
  // Linked before the call, because TransmitDone unlinks the record and IPv4 may complete the
  // token inside Transmit.
  InsertTailList(&Instance->Sending, &record->Link);
  Token->Status = EFI_NOT_READY;
  status = Instance->Ip->Transmit(Instance->Ip, &record->IpToken);
  if (EFI_ERROR(status)) {
    RemoveEntryList(&record->Link);
    gBS->CloseEvent(record->IpToken.Event);
    FreePool(record);
  }
  return status;
}

}  // namespace udp4
