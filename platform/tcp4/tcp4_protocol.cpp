// The TCP4 protocol of one child: configuration, the tokens and how the connection's
// progress completes them; accepted connections; the service binding.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_kit.h"
#include "tcp4.h"

namespace tcp4 {

namespace {

using Instances = ListView<Tcp4Instance, &Tcp4Instance::Link>;
using Tokens = ListView<TokenEntry, &TokenEntry::Link>;

// These defaults stand in for option fields left at zero; SettingsOf applies them.
constexpr UINT32 kDefaultBuffer = 256 * 1024;
constexpr UINT32 kDefaultRetries = 12;
constexpr UINT64 kDefaultConnectTimeout = 75000;  // ms
constexpr UINT64 kDefaultFinTimeout = 60000;
constexpr UINT64 kDefaultTimeWait = 60000;  // twice a 30 s segment lifetime
constexpr UINT32 kDefaultBacklog = 8;

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

BOOLEAN ValidUnicast(const EFI_IPv4_ADDRESS &Address) {
  // Refuses the zero address, the loopback range and everything from 224 up, which covers
  // multicast and broadcast.
  UINT8 first = Address.Addr[0];
  return !IsZero(Address) && first != 127 && first < 224 && ReadBigEndian32(Address.Addr) != 0xFFFFFFFF;
}

BOOLEAN ValidMask(const EFI_IPv4_ADDRESS &Mask) {
  UINT32 mask = ReadBigEndian32(Mask.Addr);
  // The ones must be contiguous from the top. The shifted complement marks the bit below each
  // clear bit, so a one there betrays a gap: 0xFFFFFF00 gives 0x0000007F and no overlap, while
  // 0xFF00FF00 overlaps at 0x00008000. Zero and all ones both pass.
  return (mask & (~mask >> 1)) == 0;
}

EFI_STATUS EndingStatus(const Tcp4Instance *Instance) {
  switch (Instance->Conn.Ended) {
    case tcp::Ending::Refused:
      return EFI_CONNECTION_REFUSED;
    case tcp::Ending::Reset:
      return EFI_CONNECTION_RESET;
    case tcp::Ending::TimedOut:
      return EFI_TIMEOUT;
    case tcp::Ending::Unreachable:
      // HardError is set when an ICMP message ended the connection. It starts as EFI_SUCCESS, and
      // then the general host status is reported.
      return EFI_ERROR(Instance->HardError) ? Instance->HardError : EFI_HOST_UNREACHABLE;
    default:
      return EFI_CONNECTION_FIN;
  }
}

VOID Complete(TokenEntry *Entry, EFI_STATUS Status) {
  // The token belongs to the caller and the entry to us. The entry is unlinked and freed before
  // the signal, so a caller who reacts at once can queue the same token again without Queued
  // finding it. Status is written before the signal because the caller reads it then.
  EFI_TCP4_COMPLETION_TOKEN *token = Entry->Token;
  RemoveEntryList(&Entry->Link);
  FreePool(Entry);
  token->Status = Status;
  gBS->SignalEvent(token->Event);
}

VOID FlushTokens(Tcp4Instance *Instance, EFI_STATUS Status) {
  for (TokenEntry &entry : Tokens(&Instance->Tokens)) Complete(&entry, Status);
}

// Copies as much of a transmit token's data as the send buffer takes; TRUE when all is in.
BOOLEAN FeedTransmit(Tcp4Instance *Instance, TokenEntry *Entry) {
  auto *io = reinterpret_cast<EFI_TCP4_IO_TOKEN *>(Entry->Token);
  EFI_TCP4_TRANSMIT_DATA *tx = io->Packet.TxData;
  // Done counts bytes taken over all fragments, and offset is where the current fragment starts.
  // With fragments of 100 and 200 and Done at 150, the first is skipped and the second resumes 50
  // bytes in. If the buffer takes 60 more, Done becomes 210 and the token waits for the next Pump.
  UINT32 offset = 0;
  for (UINT32 i = 0; i < tx->FragmentCount; ++i) {
    UINT32 piece = tx->FragmentTable[i].FragmentLength;
    // Also steps over empty fragments, whose buffer may be null.
    if (Entry->Done >= offset + piece) {
      offset += piece;
      continue;
    }
    UINT32 skip = Entry->Done - offset;
    UINT32 taken = tcp::Write(&Instance->Conn, static_cast<const UINT8 *>(tx->FragmentTable[i].FragmentBuffer) + skip,
                              piece - skip);
    Entry->Done += taken;
    if (taken < piece - skip) return FALSE;
    offset += piece;
  }
  return TRUE;
}

VOID FillReceive(Tcp4Instance *Instance, TokenEntry *Entry) {
  auto *io = reinterpret_cast<EFI_TCP4_IO_TOKEN *>(Entry->Token);
  EFI_TCP4_RECEIVE_DATA *rx = io->Packet.RxData;
  UINT32 total = 0;
  for (UINT32 i = 0; i < rx->FragmentCount; ++i) {
    EFI_TCP4_FRAGMENT_DATA &fragment = rx->FragmentTable[i];
    UINT32 room = fragment.FragmentLength;
    UINT32 got = room ? tcp::Read(&Instance->Conn, static_cast<UINT8 *>(fragment.FragmentBuffer), room) : 0;
    // The caller's fragment lengths go in as room and come out as bytes filled. With 300 bytes
    // waiting and two fragments of 200, they become 200 and 100 and DataLength 300. A caller who
    // reuses the token has to set the lengths again.
    fragment.FragmentLength = got;
    total += got;
  }
  rx->DataLength = total;
  rx->UrgentFlag = FALSE;
}

// Declared early because Unconfigure destroys a listener's backlog, while destroying an instance
// in turn unconfigures it.
VOID DestroyInstance(Tcp4Instance *Instance);

}  // namespace

VOID Pump(Tcp4Instance *Instance) {
  // Called after anything that may have moved the connection: a segment, an ICMP error, a timer
  // tick or a new token. It goes through the tokens in the order they were queued and completes
  // those whose condition now holds; the rest stay for a later call.
  if (!Instance->HasConnection) return;
  tcp::Connection &conn = Instance->Conn;
  tcp::State state = conn.State;
  BOOLEAN open = state == tcp::State::Established || state == tcp::State::CloseWait;

  BOOLEAN closed = state == tcp::State::Closed;
  for (TokenEntry &entry : Tokens(&Instance->Tokens)) {
    switch (entry.Kind) {
      case TokenKind::Connect:
        // SynReceived is excluded because the peer has not yet acknowledged our SYN there.
        if (tcp::Synchronized(&conn) && state != tcp::State::SynReceived)
          Complete(&entry, EFI_SUCCESS);
        else if (closed)
          Complete(&entry, EndingStatus(Instance));
        break;
      case TokenKind::Accept: {
        for (Tcp4Instance &child : ListView<Tcp4Instance, &Tcp4Instance::BacklogLink>(&Instance->Backlog)) {
          // Children still in the handshake stay in the backlog, and the first finished one is
          // taken. When a child finishes, OnSegment pumps the child and not the listener, so the
          // token may complete on the listener's next timer tick.
          if (child.Conn.State == tcp::State::SynReceived) continue;
          if (child.Conn.State == tcp::State::Closed) continue;  // died before it was taken
          RemoveEntryList(&child.BacklogLink);
          // Left pointing at itself, so that the RemoveEntryList in DestroyChild does no harm once
          // the child is out of the backlog.
          InitializeListHead(&child.BacklogLink);
          // From here the child belongs to whoever accepted it and outlives its listener.
          child.Listener = nullptr;
          reinterpret_cast<EFI_TCP4_LISTEN_TOKEN *>(entry.Token)->NewChildHandle = child.Handle;
          Complete(&entry, EFI_SUCCESS);
          break;
        }
        break;
      }
      case TokenKind::Transmit:
        // A token queued during the handshake passes both tests and waits. Success means that the
        // data is in the send buffer, not that the peer has acknowledged it.
        if (closed || conn.CloseAsked)
          Complete(&entry, closed ? EndingStatus(Instance) : EFI_ACCESS_DENIED);
        else if (open && FeedTransmit(Instance, &entry))
          Complete(&entry, EFI_SUCCESS);
        break;
      case TokenKind::Receive:
        // Buffered data comes before the end of the stream or an error, so what arrived before a
        // close can still be read. One pump can serve several receive tokens, each taking what the
        // one before it left.
        if (conn.Received.Size) {
          FillReceive(Instance, &entry);
          Complete(&entry, EFI_SUCCESS);
        } else if (conn.FinReceived) {
          Complete(&entry, EFI_CONNECTION_FIN);
        } else if (closed) {
          Complete(&entry, conn.Ended == tcp::Ending::None ? EFI_CONNECTION_FIN : EndingStatus(Instance));
        }
        break;
      case TokenKind::Close:
        // TimeWait is enough: both directions are finished by then, and the caller need not sit
        // out the wait.
        if (closed || state == tcp::State::TimeWait) Complete(&entry, EFI_SUCCESS);
        break;
    }
  }
}

namespace {

EFI_STATUS EFIAPI GetModeData(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONNECTION_STATE *State,
                              EFI_TCP4_CONFIG_DATA *ConfigData, EFI_IP4_MODE_DATA *Ip4ModeData,
                              EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData, EFI_SIMPLE_NETWORK_MODE *SnpModeData) {
  if (!This) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  // State and configuration exist just for a configured instance; the lower layers' data can be
  // asked for without one.
  if (!instance->Configured && (State || ConfigData)) return EFI_NOT_STARTED;
  // The cast needs the states of the connection to have the same order and values as the
  // protocol's enumeration.
  if (State) *State = static_cast<EFI_TCP4_CONNECTION_STATE>(instance->Conn.State);
  if (ConfigData) {
    // ControlOption is the caller's own buffer. The structure copy overwrites the pointer with our
    // null, so it is saved first and put back, and then filled if the caller supplied one.
    EFI_TCP4_OPTION *option = ConfigData->ControlOption;
    *ConfigData = instance->Config;
    ConfigData->ControlOption = option;
    if (option) *option = instance->Option;
  }
  if (!Ip4ModeData && !MnpConfigData && !SnpModeData) return EFI_SUCCESS;
  return instance->Ip ? instance->Ip->GetModeData(instance->Ip, Ip4ModeData, MnpConfigData, SnpModeData)
                      : EFI_NOT_STARTED;
}

BOOLEAN PortTaken(Tcp4Service *Service, Tcp4Instance *Self, const EFI_IPv4_ADDRESS &Station, UINT16 Port,
                  BOOLEAN ListenersOnly) {
  for (Tcp4Instance &other : Instances(&Service->Instances)) {
    // An instance counts as a holder of the port when it is configured on the same station
    // address; the same port on another address is free.
    if (&other == Self || !other.Configured || other.Config.AccessPoint.StationPort != Port) continue;
    if (CompareMem(&other.Station, &Station, 4) != 0) continue;
    // With ListenersOnly set, instances that have ActiveFlag do not conflict. That includes
    // accepted connections, which share their listener's port.
    if (!ListenersOnly || !other.Config.AccessPoint.ActiveFlag) return TRUE;
  }
  return FALSE;
}

tcp::Settings SettingsOf(const Tcp4Instance *Instance, UINT32 MaxPacket) {
  const EFI_TCP4_OPTION &o = Instance->Option;
  tcp::Settings s{};
  s.ReceiveBuffer = o.ReceiveBufferSize ? o.ReceiveBufferSize : kDefaultBuffer;
  s.SendBuffer = o.SendBufferSize ? o.SendBufferSize : kDefaultBuffer;
  // Option times are in seconds and the connection works in milliseconds: 30 becomes 30000.
  // Widening to 64 bits first keeps large values from overflowing.
  s.ConnectTimeout = o.ConnectionTimeout ? UINT64(o.ConnectionTimeout) * 1000 : kDefaultConnectTimeout;
  s.DataRetries = o.DataRetries ? o.DataRetries : kDefaultRetries;
  s.FinTimeout = o.FinTimeout ? UINT64(o.FinTimeout) * 1000 : kDefaultFinTimeout;
  s.TimeWait = o.TimeWaitTimeout ? UINT64(o.TimeWaitTimeout) * 1000 : kDefaultTimeWait;
  s.KeepAliveProbes = o.KeepAliveProbes;
  // Passed on without a default, unlike the interval below, which falls back to 75 seconds.
  s.KeepAliveTime = UINT64(o.KeepAliveTime) * 1000;
  s.KeepAliveInterval = UINT64(o.KeepAliveInterval ? o.KeepAliveInterval : 75) * 1000;
  s.Nagle = o.EnableNagle;
  s.WindowScaling = o.EnableWindowScaling;
  // The TCP header of 20 bytes comes off IPv4's largest payload: 1480 gives 1460. The cap keeps
  // the result within the 16 bits of the MSS option.
  s.LocalMss = static_cast<UINT16>(MaxPacket > 20 + 65535 ? 65535 : MaxPacket - 20);
  return s;
}

// Configures the IPv4 child and the connection for the instance's configuration.
EFI_STATUS ApplyConfig(Tcp4Instance *Instance) {
  const EFI_TCP4_ACCESS_POINT &point = Instance->Config.AccessPoint;
  EFI_IP4_CONFIG_DATA ip{};
  ip.DefaultProtocol = kTcpProtocol;
  // Without this IPv4 would not deliver the unreachable messages that OnIcmpError acts on.
  ip.AcceptIcmpErrors = TRUE;
  ip.UseDefaultAddress = point.UseDefaultAddress;
  ip.StationAddress = point.StationAddress;
  ip.SubnetMask = point.SubnetMask;
  ip.TypeOfService = Instance->Config.TypeOfService;
  ip.TimeToLive = Instance->Config.TimeToLive ? Instance->Config.TimeToLive : 64;
  EFI_STATUS status = Instance->Ip->Configure(Instance->Ip, &ip);
  if (EFI_ERROR(status)) {
    // This and each later failure resets the IPv4 child, so that the caller finds it unconfigured
    // and can try again.
    Instance->Ip->Configure(Instance->Ip, nullptr);
    return status;
  }
  EFI_IP4_MODE_DATA mode;
  status = Instance->Ip->GetModeData(Instance->Ip, &mode, nullptr, nullptr);
  // With the default address, Configure can succeed before IPv4 has an address. There is no
  // station to bind to then, which the caller sees as EFI_NO_MAPPING.
  if (!EFI_ERROR(status) && !mode.IsConfigured) status = EFI_NO_MAPPING;
  if (EFI_ERROR(status)) {
    Instance->Ip->Configure(Instance->Ip, nullptr);
    return status;
  }
  // Read back and not taken from the request, because a default address is known to IPv4 alone
  // until now. Checksums, port checks and segment matching all use this value.
  Instance->Station = mode.ConfigData.StationAddress;
  if (!tcp::Init(&Instance->Conn, SettingsOf(Instance, mode.MaxPacketSize), EmitFromConnection, Instance)) {
    Instance->Ip->Configure(Instance->Ip, nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  Instance->HasConnection = TRUE;
  // Must be set before QueueIpReceive, which does nothing for an unconfigured instance.
  Instance->Configured = TRUE;
  Instance->HardError = EFI_SUCCESS;
  QueueIpReceive(Instance);
  return EFI_SUCCESS;
}

VOID Unconfigure(Tcp4Instance *Instance, EFI_STATUS TokenStatus) {
  if (!Instance->Configured) return;
  // The connection is aborted while IPv4 is still configured, so that a reset it sends has a way
  // out. Tokens are flushed next with the caller's status, ahead of a Pump that would report how
  // the connection ended.
  if (Instance->HasConnection) tcp::Abort(&Instance->Conn);
  FlushTokens(Instance, TokenStatus);
  // Connections not yet accepted go with their listener.
  for (Tcp4Instance &child : ListView<Tcp4Instance, &Tcp4Instance::BacklogLink>(&Instance->Backlog))
    DestroyInstance(&child);
  // Cleared before IPv4 is reset, so that a receive completing because of the reset is not queued
  // again.
  Instance->Configured = FALSE;
  Instance->Ip->Configure(Instance->Ip, nullptr);
  Instance->Ip->Cancel(Instance->Ip, nullptr);
  // Comes after the IPv4 reset: until then IPv4 may still use the records' memory.
  ForgetSending(Instance);
  if (Instance->HasConnection) tcp::Free(&Instance->Conn);
  Instance->HasConnection = FALSE;
  // Clears Iss and Ended, which Connect tests to see whether the connection was used before.
  SetMem(&Instance->Conn, sizeof Instance->Conn, 0);
}

EFI_STATUS EFIAPI Configure(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONFIG_DATA *ConfigData) {
  if (!This) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  Tcp4Service *service = instance->Service;
  TplGuard tpl(TPL_CALLBACK);
  if (!ConfigData) {
    // A null configuration is the way back to the unconfigured state, and works on an instance
    // that is not configured too.
    Unconfigure(instance, EFI_ABORTED);
    return EFI_SUCCESS;
  }
  const EFI_TCP4_ACCESS_POINT &point = ConfigData->AccessPoint;
  if (!point.UseDefaultAddress && (!ValidUnicast(point.StationAddress) || !ValidMask(point.SubnetMask)))
    return EFI_INVALID_PARAMETER;
  // An active instance must name its peer, while its own port may be zero and is then chosen
  // below. A passive one needs a port, since nobody could find it otherwise.
  if (point.ActiveFlag && (!ValidUnicast(point.RemoteAddress) || point.RemotePort == 0)) return EFI_INVALID_PARAMETER;
  if (!point.ActiveFlag && point.StationPort == 0) return EFI_INVALID_PARAMETER;
  if (EFI_TCP4_OPTION *option = ConfigData->ControlOption)
    if (option->EnableTimeStamp || option->EnableSelectiveAck || option->EnablePathMtuDiscovery)
      return EFI_UNSUPPORTED;
  // Comes after the checks of the arguments, so bad arguments are reported as such even on a
  // configured instance.
  if (instance->Configured) return EFI_ACCESS_DENIED;
  instance->Config = *ConfigData;
  // The pointer leads to the caller's memory, which may be gone later. The options themselves are
  // kept by value in Option.
  instance->Config.ControlOption = nullptr;
  SetMem(&instance->Option, sizeof instance->Option, 0);
  // Window scaling is on by default just when no options are given; a caller's options replace
  // this value with their own.
  instance->Option.EnableWindowScaling = TRUE;
  if (ConfigData->ControlOption) instance->Option = *ConfigData->ControlOption;
  // Comes before the port check, since PortTaken compares station addresses and a default address
  // is not known earlier.
  EFI_STATUS status = ApplyConfig(instance);
  if (EFI_ERROR(status)) return status;
  EFI_TCP4_ACCESS_POINT &used = instance->Config.AccessPoint;
  if (used.StationPort == 0) {
    UINT32 tries = 0;
    do {
      // Ports are handed out in turn, so one just released is not used again at once. After 0xFFFF
      // the counter returns to kFirstEphemeralPort. FALSE makes any holder of the port on this
      // address count, listener or not.
      used.StationPort = service->NextPort;
      service->NextPort = service->NextPort == 0xFFFF ? kFirstEphemeralPort : UINT16(service->NextPort + 1);
    } while (PortTaken(service, instance, instance->Station, used.StationPort, FALSE) && ++tries < 16384);
  } else if (PortTaken(service, instance, instance->Station, used.StationPort, !used.ActiveFlag ? FALSE : TRUE)) {
    Unconfigure(instance, EFI_ABORTED);
    return EFI_ACCESS_DENIED;
  }
  // Listening starts once the port is settled. An active instance stays in Closed until Connect.
  if (!used.ActiveFlag) tcp::Listen(&instance->Conn);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Routes(EFI_TCP4_PROTOCOL *This, BOOLEAN DeleteRoute, EFI_IPv4_ADDRESS *SubnetAddress,
                         EFI_IPv4_ADDRESS *SubnetMask, EFI_IPv4_ADDRESS *GatewayAddress) {
  if (!This || !SubnetAddress || !SubnetMask || !GatewayAddress) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  return instance->Ip->Routes(instance->Ip, DeleteRoute, SubnetAddress, SubnetMask, GatewayAddress);
}

BOOLEAN Queued(Tcp4Instance *Instance, EFI_TCP4_COMPLETION_TOKEN *Token) {
  // A shared event counts as a duplicate as well, because the caller could not tell which of the
  // two tokens had completed.
  for (TokenEntry &entry : Tokens(&Instance->Tokens))
    if (entry.Token == Token || entry.Token->Event == Token->Event) return TRUE;
  return FALSE;
}

EFI_STATUS AddToken(Tcp4Instance *Instance, TokenKind Kind, EFI_TCP4_COMPLETION_TOKEN *Token) {
  if (Queued(Instance, Token)) return EFI_ACCESS_DENIED;
  auto *entry = AllocateZeroPoolOf<TokenEntry>();
  if (!entry) return EFI_OUT_OF_RESOURCES;
  entry->Kind = Kind;
  entry->Token = Token;
  // Set before Pump, which may complete the token at once and would have its status overwritten.
  Token->Status = EFI_NOT_READY;
  InsertTailList(&Instance->Tokens, &entry->Link);
  // The condition may already hold, for example with data waiting for a Receive. The event can
  // therefore be signalled before this returns, and the entry may be freed, so it is not touched
  // afterwards.
  Pump(Instance);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Connect(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONNECTION_TOKEN *ConnectionToken) {
  if (!This || !ConnectionToken || !ConnectionToken->CompletionToken.Event) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  // One configuration allows one connection. After it has been opened, or has ended, the caller
  // must reset the instance through Configure before connecting again.
  if (!instance->Config.AccessPoint.ActiveFlag || instance->Conn.State != tcp::State::Closed ||
      instance->Conn.Ended != tcp::Ending::None || instance->Conn.Iss != 0)
    return EFI_ACCESS_DENIED;
  // The low bit keeps the sequence number from being zero, which stands for never opened in the
  // test above. Open comes before AddToken, whose Pump would otherwise find the state Closed and
  // complete the token as ended.
  tcp::Open(&instance->Conn, InitialSequence(instance->Service, instance) | 1, instance->Service->Clock);
  return AddToken(instance, TokenKind::Connect, &ConnectionToken->CompletionToken);
}

EFI_STATUS EFIAPI Accept(EFI_TCP4_PROTOCOL *This, EFI_TCP4_LISTEN_TOKEN *ListenToken) {
  if (!This || !ListenToken || !ListenToken->CompletionToken.Event) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  if (instance->Config.AccessPoint.ActiveFlag || instance->Conn.State != tcp::State::Listen) return EFI_ACCESS_DENIED;
  // Dead children go before the token is queued, so their slots are free again for new
  // connections.
  DropDeadBacklog(instance);
  return AddToken(instance, TokenKind::Accept, &ListenToken->CompletionToken);
}

EFI_STATUS EFIAPI Transmit(EFI_TCP4_PROTOCOL *This, EFI_TCP4_IO_TOKEN *Token) {
  if (!This || !Token || !Token->CompletionToken.Event || !Token->Packet.TxData) return EFI_INVALID_PARAMETER;
  EFI_TCP4_TRANSMIT_DATA *tx = Token->Packet.TxData;
  if (tx->FragmentCount == 0) return EFI_INVALID_PARAMETER;
  // Summed in 64 bits so that the total cannot wrap into a match: two fragments of 0x80000000 give
  // 0x100000000, not the 0 that 32 bits would show.
  UINT64 total = 0;
  for (UINT32 i = 0; i < tx->FragmentCount; ++i) {
    if (!tx->FragmentTable[i].FragmentBuffer && tx->FragmentTable[i].FragmentLength) return EFI_INVALID_PARAMETER;
    total += tx->FragmentTable[i].FragmentLength;
  }
  if (total != tx->DataLength) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  tcp::State state = instance->Conn.State;
  // Data may be queued while the handshake is still running; FeedTransmit takes it once the
  // connection opens. In CloseWait the peer has finished sending but can still receive.
  if (instance->Conn.CloseAsked || (state != tcp::State::Established && state != tcp::State::CloseWait &&
                                    state != tcp::State::SynSent && state != tcp::State::SynReceived))
    return EFI_ACCESS_DENIED;
  return AddToken(instance, TokenKind::Transmit, &Token->CompletionToken);
}

EFI_STATUS EFIAPI Receive(EFI_TCP4_PROTOCOL *This, EFI_TCP4_IO_TOKEN *Token) {
  if (!This || !Token || !Token->CompletionToken.Event || !Token->Packet.RxData) return EFI_INVALID_PARAMETER;
  EFI_TCP4_RECEIVE_DATA *rx = Token->Packet.RxData;
  if (rx->FragmentCount == 0 || rx->DataLength == 0) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < rx->FragmentCount; ++i)
    if (!rx->FragmentTable[i].FragmentBuffer && rx->FragmentTable[i].FragmentLength) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  tcp::Connection &conn = instance->Conn;
  // Buffered data is delivered in any state. With none, a stream that has ended or never began is
  // reported right here, since a queued token could not get data any more.
  if (!conn.Received.Size) {
    if (conn.FinReceived) return EFI_CONNECTION_FIN;
    if (conn.State == tcp::State::Closed && conn.Ended != tcp::Ending::None) return EndingStatus(instance);
    if (conn.State == tcp::State::Closed || conn.State == tcp::State::Listen) return EFI_NOT_STARTED;
  }
  return AddToken(instance, TokenKind::Receive, &Token->CompletionToken);
}

EFI_STATUS EFIAPI Close(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CLOSE_TOKEN *CloseToken) {
  if (!This || !CloseToken || !CloseToken->CompletionToken.Event) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  // One Close at a time may be waiting.
  for (TokenEntry &entry : Tokens(&instance->Tokens))
    if (entry.Kind == TokenKind::Close) return EFI_ACCESS_DENIED;
  if (CloseToken->AbortOnClose) {
    tcp::Abort(&instance->Conn);
    // The flush precedes AddToken, so the Close token is not aborted along with the others.
    FlushTokens(instance, EFI_ABORTED);
  } else {
    tcp::Close(&instance->Conn);
  }
  return AddToken(instance, TokenKind::Close, &CloseToken->CompletionToken);
}

EFI_STATUS EFIAPI Cancel(EFI_TCP4_PROTOCOL *This, EFI_TCP4_COMPLETION_TOKEN *Token) {
  if (!This) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  TplGuard tpl(TPL_CALLBACK);
  if (!instance->Configured) return EFI_NOT_STARTED;
  UINTN cancelled = 0;
  for (TokenEntry &entry : Tokens(&instance->Tokens))
    if (!Token || entry.Token == Token) {
      Complete(&entry, EFI_ABORTED);
      ++cancelled;
    }
  // A named token that is not queued has perhaps completed already, hence EFI_NOT_FOUND;
  // cancelling all succeeds even with nothing queued.
  return cancelled || !Token ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Poll(EFI_TCP4_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  Tcp4Instance *instance = InstanceFromProtocol(This);
  if (!instance->Ip) return EFI_NOT_STARTED;
  // The TPL is not raised here, unlike in the other calls: IpReceiveDone runs at TPL_CALLBACK and
  // would be held back until the return.
  return instance->Ip->Poll(instance->Ip);
}

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE *ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Tcp4Service *service = ServiceFromBinding(This);
  PoolPtr<Tcp4Instance> instance(AllocateZeroPoolOf<Tcp4Instance>());
  if (!instance) return EFI_OUT_OF_RESOURCES;
  instance->Signature = kInstanceSignature;
  instance->Service = service;
  InitializeListHead(&instance->Link);
  InitializeListHead(&instance->Sending);
  InitializeListHead(&instance->Tokens);
  InitializeListHead(&instance->Backlog);
  // An entry that points at itself can be removed at any time, so DestroyChild need not know
  // whether the child is in a backlog.
  InitializeListHead(&instance->BacklogLink);
  InitInstanceProtocol(instance.Get());
  VOID *ip = nullptr;
  EFI_STATUS status = driver_kit::OpenLowerChild(service->Controller, service->DriverHandle,
                                                 gEfiIp4ServiceBindingProtocolGuid, gEfiIp4ProtocolGuid,
                                                 &instance->IpChild, &ip);
  if (EFI_ERROR(status)) return status;
  instance->Ip = static_cast<EFI_IP4_PROTOCOL *>(ip);
  // A null *ChildHandle asks for a new handle; an existing one gets the protocol added. The IPv4
  // child opened above has to be closed again if this fails.
  status = driver_kit::InstallChild(ChildHandle, gEfiTcp4ProtocolGuid, &instance->Protocol, instance->IpChild,
                                    gEfiIp4ProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) {
    driver_kit::CloseLowerChild(service->Controller, service->DriverHandle, gEfiIp4ServiceBindingProtocolGuid,
                                gEfiIp4ProtocolGuid, instance->IpChild);
    return status;
  }
  instance->Handle = *ChildHandle;
  TplGuard tpl(TPL_CALLBACK);
  // Release hands the memory over from PoolPtr to the list. From here TimerTick and FindMatch can
  // see the instance, but skip it until it has a connection.
  InsertTailList(&service->Instances, &instance.Release()->Link);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *This, EFI_HANDLE ChildHandle) {
  if (!This || !ChildHandle) return EFI_INVALID_PARAMETER;
  Tcp4Service *service = ServiceFromBinding(This);
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ChildHandle, &gEfiTcp4ProtocolGuid, &interface, service->DriverHandle, ChildHandle,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return EFI_UNSUPPORTED;
  auto *protocol = static_cast<EFI_TCP4_PROTOCOL *>(interface);
  // The handle may carry a TCP4 protocol from another driver. Comparing the function pointer comes
  // before InstanceFromProtocol, whose result would be meaningless for a foreign structure.
  if (protocol->Configure != Configure) return EFI_UNSUPPORTED;
  Tcp4Instance *instance = InstanceFromProtocol(protocol);
  if (instance->Signature != kInstanceSignature || instance->Service != service) return EFI_INVALID_PARAMETER;
  TplGuard tpl(TPL_CALLBACK);
  // Uninstalling can make users of the protocol disconnect, and they may destroy this child again
  // from within. The inner call then returns without doing anything.
  if (instance->Destroying) return EFI_SUCCESS;
  instance->Destroying = TRUE;
  // The step that can fail comes first. If a user refuses to let go, nothing has been torn down
  // yet and the child goes on working.
  EFI_STATUS status = driver_kit::UninstallChild(ChildHandle, gEfiTcp4ProtocolGuid, &instance->Protocol,
                                                 instance->IpChild, gEfiIp4ProtocolGuid, service->DriverHandle);
  if (EFI_ERROR(status)) {
    instance->Destroying = FALSE;
    return status;
  }
  Unconfigure(instance, EFI_ABORTED);
  RemoveEntryList(&instance->BacklogLink);
  // Closed after Unconfigure has reset IPv4, and before the instance it carries as its context is
  // freed.
  if (instance->IpRx.Event) gBS->CloseEvent(instance->IpRx.Event);
  ForgetSending(instance);
  driver_kit::CloseLowerChild(service->Controller, service->DriverHandle, gEfiIp4ServiceBindingProtocolGuid,
                              gEfiIp4ProtocolGuid, instance->IpChild);
  RemoveEntryList(&instance->Link);
  // Makes a stale pointer fail the signature test for as long as the memory is not reused.
  instance->Signature = 0;
  FreePool(instance);
  return EFI_SUCCESS;
}

VOID DestroyInstance(Tcp4Instance *Instance) {
  // Taken out of the backlog before DestroyChild, so the child is gone from the listener's list
  // even if its destruction is refused.
  RemoveEntryList(&Instance->BacklogLink);
  InitializeListHead(&Instance->BacklogLink);
  Instance->Listener = nullptr;
  DestroyChild(&Instance->Service->ServiceBinding, Instance->Handle);
}

}  // namespace

// Connections that died in a listener's backlog before anyone took them.
VOID DropDeadBacklog(Tcp4Instance *Listener) {
  // Closed children would otherwise count against the backlog limit, with Pump passing them over
  // for Accept.
  for (Tcp4Instance &child : ListView<Tcp4Instance, &Tcp4Instance::BacklogLink>(&Listener->Backlog))
    if (child.Conn.State == tcp::State::Closed) DestroyInstance(&child);
}

Tcp4Instance *SpawnFromListener(Tcp4Instance *Listener, const EFI_IPv4_ADDRESS &Remote, UINT16 RemotePort) {
  DropDeadBacklog(Listener);
  UINT32 backlog = 0;
  for (Tcp4Instance &child : ListView<Tcp4Instance, &Tcp4Instance::BacklogLink>(&Listener->Backlog)) {
    (VOID) child;
    ++backlog;
  }
  // The count includes children in the handshake and finished ones nobody has accepted. With the
  // default of 8, a ninth SYN is dropped until one is taken or dies.
  UINT32 limit = Listener->Option.MaxSynBackLog ? Listener->Option.MaxSynBackLog : kDefaultBacklog;
  if (backlog >= limit) return nullptr;
  Tcp4Service *service = Listener->Service;
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(CreateChild(&service->ServiceBinding, &handle))) return nullptr;
  Tcp4Instance *child = nullptr;
  // CreateChild returns just a handle, so the instance is looked up in the service's list.
  for (Tcp4Instance &instance : Instances(&service->Instances))
    if (instance.Handle == handle) child = &instance;
  if (!child) return nullptr;
  child->Config = Listener->Config;
  child->Option = Listener->Option;
  EFI_TCP4_ACCESS_POINT &point = child->Config.AccessPoint;
  // The child is bound to the address its listener really uses, so a later change of the default
  // address does not move it.
  point.UseDefaultAddress = FALSE;
  point.StationAddress = Listener->Station;
  EFI_IP4_MODE_DATA mode;
  if (!EFI_ERROR(Listener->Ip->GetModeData(Listener->Ip, &mode, nullptr, nullptr)))
    point.SubnetMask = mode.ConfigData.SubnetMask;
  point.RemoteAddress = Remote;
  point.RemotePort = RemotePort;
  point.ActiveFlag = TRUE;  // a connection, not a listener
  // A child that cannot be configured is destroyed here, before it enters the backlog, so the
  // listener never sees it.
  if (EFI_ERROR(ApplyConfig(child))) {
    DestroyChild(&service->ServiceBinding, handle);
    return nullptr;
  }
  child->Listener = Listener;
  InsertTailList(&Listener->Backlog, &child->BacklogLink);
  return child;
}

VOID InitInstanceProtocol(Tcp4Instance *Instance) {
  // The functions are assigned by position and must follow the order of the members in
  // EFI_TCP4_PROTOCOL. DestroyChild relies on Configure being in place to recognize our instances.
  Instance->Protocol = {GetModeData, Configure, Routes, Connect, Accept, Transmit, Receive, Close, Cancel, Poll};
}

VOID InitServiceBinding(Tcp4Service *Service) { Service->ServiceBinding = {CreateChild, DestroyChild}; }

EFI_STATUS DestroyAllChildren(Tcp4Service *Service) {
  for (;;) {
    Tcp4Instance *target = nullptr;
    // The search starts over after each child, because destroying a listener also removes the
    // children in its backlog and a kept position could point to one of them. Instances already
    // being destroyed are skipped, or the loop would pick them forever.
    for (Tcp4Instance &instance : Instances(&Service->Instances))
      if (!instance.Destroying) {
        target = &instance;
        break;
      }
    if (!target) return EFI_SUCCESS;
    EFI_STATUS status = DestroyChild(&Service->ServiceBinding, target->Handle);
    if (EFI_ERROR(status)) return status;
  }
}

}  // namespace tcp4
