// Segments between the instances and their IPv4 children: checking and sorting arriving
// segments to the instance they belong to, resets for segments that belong to nobody,
// ICMP errors, and the segments connections send.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "tcp4.h"
#include "tcp_segment.h"

namespace tcp4 {

namespace {

using Instances = ListView<Tcp4Instance, &Tcp4Instance::Link>;

constexpr UINT8 kIcmpProtocol = 1;
constexpr UINT8 kIcmpUnreachable = 3;

// A segment in flight; freed when IPv4 is done with it.
struct TxRecord {
  // Links the record into its instance's Sending list, so that ForgetSending can find segments
  // IPv4 has not completed.
  LIST_ENTRY Link;
  EFI_IP4_COMPLETION_TOKEN Token;
  EFI_IP4_TRANSMIT_DATA Data;  // one fragment
  UINT32 Length;
  // Start of the header and payload, which run past the end of the structure. Token, descriptor
  // and bytes share one allocation because IPv4 uses them all until it signals the token.
  UINT8 Bytes[1];
};

BOOLEAN SameAddress(const EFI_IPv4_ADDRESS &A, const EFI_IPv4_ADDRESS &B) { return CompareMem(&A, &B, 4) == 0; }

// Runs when IPv4 has finished with a segment, whether it was sent or not: the status is ignored,
// since a lost segment is the connection's business to retransmit.
VOID EFIAPI SendDone(EFI_EVENT Event, VOID *Context) {
  auto *record = static_cast<TxRecord *>(Context);
  RemoveEntryList(&record->Link);
  gBS->CloseEvent(Event);
  FreePool(record);
}

VOID SendSegment(Tcp4Instance *Instance, UINT16 LocalPort, const EFI_IPv4_ADDRESS &Remote, UINT16 RemotePort,
                 const tcp::Outgoing &S) {
  if (!Instance->Ip) return;
  UINT32 data = S.Length1 + S.Length2;
  auto *record = static_cast<TxRecord *>(AllocateZeroPool(sizeof(TxRecord) + tcp::kMaxHeaderLength + data));
  if (!record) return;  // as good as lost on the wire: retransmission covers it
  // The payload comes in two parts and is copied behind the header in order. With a 20-byte header
  // and parts of 1000 and 460 bytes, the parts land at offsets 20 and 1020 and Length becomes
  // 1480.
  UINT32 header = tcp::WriteHeader(record->Bytes, S, LocalPort, RemotePort, Instance->Station.Addr, Remote.Addr);
  CopyMem(record->Bytes + header, S.Data1, S.Length1);
  CopyMem(record->Bytes + header + S.Length1, S.Data2, S.Length2);
  record->Length = header + data;
  record->Data.DestinationAddress = Remote;
  record->Data.TotalDataLength = record->Length;
  record->Data.FragmentCount = 1;
  record->Data.FragmentTable[0] = {record->Length, record->Bytes};
  record->Token.Packet.TxData = &record->Data;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SendDone, record, &record->Token.Event))) {
    FreePool(record);
    return;
  }
  // Linked before Transmit, because SendDone unlinks the record and may run as soon as IPv4 has
  // the token. If Transmit fails, no completion will come and the record is undone by hand.
  InsertTailList(&Instance->Sending, &record->Link);
  if (EFI_ERROR(Instance->Ip->Transmit(Instance->Ip, &record->Token))) {
    RemoveEntryList(&record->Link);
    gBS->CloseEvent(record->Token.Event);
    FreePool(record);
  }
}

struct Match {
  Tcp4Instance *Exact;
  Tcp4Instance *Listener;
  Tcp4Instance *First;  // answers for the address when nobody matches
};

Match FindMatch(Tcp4Service *Service, const EFI_IPv4_ADDRESS &Local, UINT16 LocalPort, const EFI_IPv4_ADDRESS &Remote,
                UINT16 RemotePort) {
  Match match = {};
  for (Tcp4Instance &instance : Instances(&Service->Instances)) {
    // An instance on another station address is passed over entirely, so a segment to a broadcast
    // address leaves First null and draws no reset.
    if (!instance.Configured || !instance.HasConnection || !SameAddress(instance.Station, Local)) continue;
    if (!match.First) match.First = &instance;
    const EFI_TCP4_ACCESS_POINT &point = instance.Config.AccessPoint;
    if (point.StationPort != LocalPort) continue;
    tcp::State state = instance.Conn.State;
    // A listener is remembered but does not end the search, as a connection on the same port takes
    // precedence. With a listener on port 80 and a connection from remote port 5000 to it, a
    // segment from 5000 goes to the connection and one from 6000 to the listener.
    if (state == tcp::State::Listen) {
      if (!match.Listener) match.Listener = &instance;
    } else if (state != tcp::State::Closed && point.RemotePort == RemotePort &&
               SameAddress(point.RemoteAddress, Remote)) {
      match.Exact = &instance;
    }
  }
  return match;
}

VOID OnSegment(Tcp4Instance *Self, const EFI_IP4_HEADER &Ip, const UINT8 *Bytes, UINT32 Length) {
  tcp::Ports ports;
  tcp::Segment segment;
  if (!tcp::ReadSegment(Bytes, Length, Ip.SourceAddress.Addr, Ip.DestinationAddress.Addr, &ports, &segment)) return;
  Tcp4Service *service = Self->Service;
  Match match = FindMatch(service, Ip.DestinationAddress, ports.Destination, Ip.SourceAddress, ports.Source);
  Tcp4Instance *target = match.Exact ? match.Exact : match.Listener;
  // Each instance has its own IPv4 child, so several of them can see the same segment. An instance
  // acts on it when it is the chosen target. When there is no target, the first instance on that
  // address answers, which keeps the peer from getting one reset per instance.
  if (target != Self) {
    tcp::Outgoing reset;
    if (!target && match.First == Self && tcp::ResetFor(segment, &reset))
      SendSegment(Self, ports.Destination, Ip.SourceAddress, ports.Source, reset);
    return;
  }
  if (Self->Conn.State == tcp::State::Listen) {
    // The order of the tests matters: a reset is never answered, an ACK to a listener refers to no
    // connection and is reset, and of the rest just a SYN goes on.
    if (segment.Flags & tcp::kRst) return;
    tcp::Outgoing reset;
    if (segment.Flags & tcp::kAck) {
      if (tcp::ResetFor(segment, &reset)) SendSegment(Self, ports.Destination, Ip.SourceAddress, ports.Source, reset);
      return;
    }
    if (!(segment.Flags & tcp::kSyn)) return;
    // The listener itself stays in Listen; the new child takes over the handshake. A null result,
    // for example from a full backlog, drops the SYN silently so that the peer may try again.
    Tcp4Instance *child = SpawnFromListener(Self, Ip.SourceAddress, ports.Source);
    if (!child) return;
    tcp::OpenFromSyn(&child->Conn, segment, InitialSequence(service, child), service->Clock);
    Pump(child);
    Pump(Self);
    return;
  }
  tcp::Input(&Self->Conn, segment, service->Clock);
  Pump(Self);
}

VOID OnIcmpError(Tcp4Instance *Self, const UINT8 *Message, UINT32 Length) {
  // The least usable message is 36 bytes: 8 of ICMP header, 20 of the quoted IPv4 header and 8 of
  // the quoted TCP header, which hold the ports.
  if (Length < 8 + 20 + 8 || Message[0] != kIcmpUnreachable || !Self->HasConnection) return;
  const UINT8 *inner = Message + 8;
  // The low four bits count 32-bit words. A first byte of 0x45 gives 5 * 4 = 20 bytes; 0x46 gives
  // 24, and the message must then hold at least 40.
  UINT32 inner_header = UINT32(inner[0] & 0x0F) * 4;
  if ((inner[0] >> 4) != 4 || inner_header < 20 || Length < 8 + inner_header + 8 || inner[9] != kTcpProtocol) return;
  const EFI_TCP4_ACCESS_POINT &point = Self->Config.AccessPoint;
  const UINT8 *ports = inner + inner_header;
  // The quoted datagram is one we sent, so its destination at offset 16 is our remote end and its
  // source port is ours. A message about another connection fails here.
  if (CompareMem(inner + 16, point.RemoteAddress.Addr, 4) != 0 || ReadBigEndian16(ports) != point.StationPort ||
      ReadBigEndian16(ports + 2) != point.RemotePort)
    return;
  // RFC 5461: protocol and port unreachable are hard errors; others pass (soft).
  UINT8 code = Message[1];
  if (code != 2 && code != 3) return;
  // Stored before the connection is ended, because Pump reads it through EndingStatus when it
  // completes the waiting tokens.
  Self->HardError = code == 2 ? EFI_PROTOCOL_UNREACHABLE : EFI_PORT_UNREACHABLE;
  tcp::HardError(&Self->Conn);
  Pump(Self);
}

VOID EFIAPI IpReceiveDone(EFI_EVENT Event, VOID *Context) {
  auto *instance = static_cast<Tcp4Instance *>(Context);
  // Cleared first, or the QueueIpReceive at the end would take this finished receive for one still
  // pending and return.
  instance->Receiving = FALSE;
  EFI_IP4_RECEIVE_DATA *data = instance->IpRx.Packet.RxData;
  EFI_STATUS status = instance->IpRx.Status;
  if ((status == EFI_SUCCESS || status == EFI_ICMP_ERROR) && data) {
    EFI_IP4_HEADER header{};
    BOOLEAN has_header = data->Header != nullptr;
    // The header belongs to IPv4's buffer just as the data does, so both are copied before
    // RecycleSignal hands that buffer back.
    if (has_header) CopyMem(&header, data->Header, sizeof header);
    UINT32 total = data->DataLength;
    // At least one byte is asked for, so that null means a failed allocation and not an empty
    // datagram.
    UINT8 *copy = static_cast<UINT8 *>(AllocatePool(total ? total : 1));
    UINT32 length = 0;
    if (copy)
      for (UINT32 i = 0; i < data->FragmentCount && length < total; ++i) {
        UINT32 piece = data->FragmentTable[i].FragmentLength;
        // Fragments are joined up to DataLength and cut there. With a total of 100 and fragments
        // of 60 and 60, the second gives 40. If they add up to less, length holds what was really
        // copied.
        if (piece > total - length) piece = total - length;
        CopyMem(copy + length, data->FragmentTable[i].FragmentBuffer, piece);
        length += piece;
      }
    gBS->SignalEvent(data->RecycleSignal);  // data is gone after this
    if (copy && has_header) {
      if (header.Protocol == kTcpProtocol && status == EFI_SUCCESS)
        OnSegment(instance, header, copy, length);
      else if (header.Protocol == kIcmpProtocol)
        OnIcmpError(instance, copy, length);
    }
    FreePool(copy);
  }
  // An aborted receive is not renewed, since the abort comes from IPv4 being reset or cancelled.
  // After other errors the instance keeps listening.
  if (status != EFI_ABORTED && instance->Configured) QueueIpReceive(instance);
}

}  // namespace

VOID QueueIpReceive(Tcp4Instance *Instance) {
  // One receive at a time is outstanding per instance, because there is a single IpRx token.
  // Calling this again while it is pending does nothing.
  if (Instance->Receiving || !Instance->Configured || !Instance->Ip) return;
  // The event is made on first use and kept across reconfigurations; DestroyChild closes it.
  if (!Instance->IpRx.Event &&
      EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IpReceiveDone, Instance, &Instance->IpRx.Event)))
    return;
  Instance->IpRx.Status = EFI_NOT_READY;
  Instance->IpRx.Packet.RxData = nullptr;
  // Set before the call, since IpReceiveDone clears it and must not be overtaken by a later
  // assignment. When IPv4 refuses, the flag is taken back and TimerTick tries again.
  Instance->Receiving = TRUE;
  if (EFI_ERROR(Instance->Ip->Receive(Instance->Ip, &Instance->IpRx))) Instance->Receiving = FALSE;
}

VOID EFIAPI EmitFromConnection(VOID *Context, const tcp::Outgoing &Segment) {
  auto *instance = static_cast<Tcp4Instance *>(Context);
  // The ends are read from Config on each call, so a port that Configure picks after the
  // connection was set up is already in effect for the first segment.
  const EFI_TCP4_ACCESS_POINT &point = instance->Config.AccessPoint;
  SendSegment(instance, point.StationPort, point.RemoteAddress, point.RemotePort, Segment);
}

VOID ForgetSending(Tcp4Instance *Instance) {
  // Used once IPv4 has been reset and has let go of the tokens. Closing the event before freeing
  // the record keeps SendDone from running on freed memory.
  for (TxRecord &record : ListView<TxRecord, &TxRecord::Link>(&Instance->Sending)) {
    RemoveEntryList(&record.Link);
    gBS->CloseEvent(record.Token.Event);
    FreePool(&record);
  }
}

UINT32 InitialSequence(Tcp4Service *Service, const Tcp4Instance *Instance) {
  // RFC 6528: a clock of 4 microsecond steps plus a keyed hash of the connection's ends.
  const EFI_TCP4_ACCESS_POINT &point = Instance->Config.AccessPoint;
  // An FNV-1a hash whose start is varied by the secret. The same ends give the same hash for as
  // long as the service lives, so successive connections between them differ by the clock.
  UINT32 hash = 2166136261u ^ Service->Secret;
  auto mix = [&hash](const UINT8 *Bytes, UINTN Length) {
    for (UINTN i = 0; i < Length; ++i) hash = (hash ^ Bytes[i]) * 16777619u;
  };
  mix(Instance->Station.Addr, 4);
  mix(point.RemoteAddress.Addr, 4);
  mix(reinterpret_cast<const UINT8 *>(&point.StationPort), 2);
  mix(reinterpret_cast<const UINT8 *>(&point.RemotePort), 2);
  mix(reinterpret_cast<const UINT8 *>(&Service->Secret), 4);
  // The clock counts milliseconds and each holds 250 steps of 4 microseconds, so one second moves
  // the number on by 250000. The sum wraps at 32 bits, as sequence numbers do.
  return static_cast<UINT32>(Service->Clock * 250) + hash;
}

}  // namespace tcp4
