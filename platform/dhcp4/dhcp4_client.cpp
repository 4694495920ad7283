// The DHCP process of RFC 2131: discovery, request, the lease with its renewal and
// rebinding times, INIT-REBOOT, release; with the owner's callback at each step.
#include "base/byte_order.h"
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "dhcp4.h"

namespace dhcp4 {

namespace {

constexpr UINT8 kBootRequest = 1;
constexpr UINT8 kBootReply = 2;
// An all-ones lease time means the lease does not run out; TakeLease also assumes it when the
// server names no lease time.
constexpr UINT32 kInfiniteLease = 0xFFFFFFFF;

const EFI_IPv4_ADDRESS kZero = {{0, 0, 0, 0}};
const EFI_IPv4_ADDRESS kBroadcastIp = {{255, 255, 255, 255}};

// Mixes a monotonic count, the MAC address, the service clock and, where runtime services give it,
// the time of day, so that two machines or two exchanges are unlikely to share an id.
UINT32 NewXid(Dhcp4Service *Service) {
  UINT64 count = 0;
  gBS->GetNextMonotonicCount(&count);
  UINT32 x = static_cast<UINT32>(count * 0x9E3779B97F4A7C15ULL >> 32);
  for (UINT32 i = 0; i < Service->HwLength; ++i) x = (x ^ Service->Mac.Addr[i]) * 16777619u;
  x ^= static_cast<UINT32>(Service->Clock * 2654435761u);
  EFI_TIME time;
  if (gRT && !EFI_ERROR(gRT->GetTime(&time, nullptr))) x ^= time.Nanosecond ^ (UINT32(time.Second) << 24);
  return x;
}

UINT32 TryCount(const Dhcp4Service *Service, BOOLEAN Discover) {
  UINT32 count = Discover ? Service->Config.DiscoverTryCount : Service->Config.RequestTryCount;
  return count ? count : kDefaultTries;
}

UINT64 TryTimeout(const Dhcp4Service *Service, BOOLEAN Discover, UINT32 Index) {
  const UINT32 *timeouts = Discover ? Service->DiscoverTimeouts : Service->RequestTimeouts;
  UINT32 count = Discover ? Service->Config.DiscoverTryCount : Service->Config.RequestTryCount;
  // A zero count selects the built-in table, matching TryCount, so Index must stay below TryCount.
  // The defaults 4, 8, 16 and 32 give up after 60 seconds in all.
  UINT32 seconds = count ? timeouts[Index] : kDefaultTimeouts[Index];
  // A configured timeout of 0 becomes one second, or the message would be resent on each tick.
  return UINT64(seconds ? seconds : 1) * kSecond;
}

BOOLEAN IsZero(const EFI_IPv4_ADDRESS &Address) { return ReadBigEndian32(Address.Addr) == 0; }

BOOLEAN ConfiguredOption(const Dhcp4Service *Service, UINT8 Code) {
  for (UINT32 i = 0; i < Service->Config.OptionCount; ++i)
    if (Service->Options[i]->OpCode == Code) return TRUE;
  return FALSE;
}

// A message of Type with the options RFC 2131 asks for in the current phase.
EFI_DHCP4_PACKET *BuildMessage(Dhcp4Service *Service, UINT8 Type) {
  // The phase decides how the address is told to the server, so callers set Phase, and Offer where
  // it applies, before building. The result belongs to the caller; null means no memory or options
  // that did not fit.
  EFI_DHCP4_PACKET *packet = NewPacket(Service->MaxMessage);
  if (!packet) return nullptr;
  EFI_DHCP4_HEADER &header = packet->Dhcp4.Header;
  header.OpCode = kBootRequest;
  header.HwType = 1;
  header.HwAddrLen = static_cast<UINT8>(Service->HwLength);
  WriteBigEndian32(&header.Xid, Service->Xid);
  UINT64 seconds = (Service->Clock - Service->ProcessStart) / kSecond;
  // The field has 16 bits; past 65535 seconds it stays there instead of wrapping to 0.
  WriteBigEndian16(&header.Seconds, static_cast<UINT16>(seconds > 0xFFFF ? 0xFFFF : seconds));
  BOOLEAN leased = Service->Phase == Phase::Renewing || Service->Phase == Phase::Rebinding || Type == kRelease;
  if (leased) header.ClientAddr = Service->ClientAddress;
  CopyMem(header.ClientHwAddr, Service->Mac.Addr, Service->HwLength);
  WriteBigEndian32(&packet->Dhcp4.Magik, kMagicCookie);

  UINT8 *message = reinterpret_cast<UINT8 *>(&packet->Dhcp4);
  OptionWriter out(message + kFixedLength, message + Service->MaxMessage - 1);
  BOOLEAN fits = out.PutByte(kOptMessageType, Type);
  // Answering an offer names both the offered address and the chosen server. Rebooting names just
  // the configured address, and a renewal or rebinding names neither, because the client address
  // field carries it.
  if (Type == kRequest && Service->Phase == Phase::Requesting) {
    EFI_IPv4_ADDRESS server = kZero;
    OptionAddress(MessageOf(Service->Offer), Service->Offer->Length, kOptServerId, &server);
    fits = fits && out.PutAddress(kOptRequestedIp, Service->Offer->Dhcp4.Header.YourAddr) &&
           out.PutAddress(kOptServerId, server);
  } else if (Type == kRequest && Service->Phase == Phase::Rebooting) {
    fits = fits && out.PutAddress(kOptRequestedIp, Service->Config.ClientAddress);
  } else if (Type == kRelease || Type == kDecline) {
    fits = fits && out.PutAddress(kOptServerId, Service->ServerAddress);
    if (Type == kDecline) fits = fits && out.PutAddress(kOptRequestedIp, Service->Offer->Dhcp4.Header.YourAddr);
  }
  if (Type == kDiscover || Type == kRequest) {
    if (!ConfiguredOption(Service, kOptMaxMessageSize))
      fits = fits && out.PutU16(kOptMaxMessageSize, static_cast<UINT16>(Service->MaxMessage));
    for (UINT32 i = 0; i < Service->Config.OptionCount && fits; ++i) {
      const EFI_DHCP4_PACKET_OPTION *option = Service->Options[i];
      // These belong to the process: a configured copy could repeat or contradict what the phase
      // calls for.
      if (option->OpCode == kOptMessageType || option->OpCode == kOptRequestedIp || option->OpCode == kOptServerId)
        continue;
      fits = out.Put(option->OpCode, option->Length, option->Data);
    }
  }
  if (!fits || !out.PutEnd()) {
    FreePool(packet);
    return nullptr;
  }
  UINT32 used = static_cast<UINT32>(out.At() - message);
  packet->Length = used < kMinimumMessage ? kMinimumMessage : used;
  return packet;
}

VOID Finish(Dhcp4Service *Service, EFI_STATUS Status) {
  Service->Result = Status;
  Service->Waiting = FALSE;
  if (Service->CompletionEvent) {
    EFI_EVENT event = Service->CompletionEvent;
    // Cleared before the signal, since a notify function may run at once and start a process with
    // an event of its own. It also keeps a second Finish from signalling the event again.
    Service->CompletionEvent = nullptr;
    gBS->SignalEvent(event);
  }
}

// Frees the packets and clears the addresses and times, but leaves Phase, State and Xid for the
// caller to set.
VOID ForgetLease(Dhcp4Service *Service) {
  FreePool(Service->Sent);
  FreePool(Service->Offer);
  FreePool(Service->Reply);
  Service->Sent = Service->Offer = Service->Reply = nullptr;
  Service->ClientAddress = Service->ServerAddress = Service->RouterAddress = Service->SubnetMask = kZero;
  SetMem(&Service->ServerMac, sizeof Service->ServerMac, 0);
  Service->LeaseTime = 0;
  Service->RenewAt = Service->RebindAt = Service->ExpireAt = 0;
}

// The owner's callback; *Gone when it stopped or reconfigured the service meanwhile.
EFI_STATUS Callback(Dhcp4Service *Service, EFI_DHCP4_EVENT Event, EFI_DHCP4_PACKET **Packet, BOOLEAN MayReplace,
                    BOOLEAN *Gone) {
  *Gone = FALSE;
  // Without a callback each step counts as approved, so the first usable offer is taken.
  if (!Service->Owner || !Service->Config.Dhcp4Callback) return EFI_SUCCESS;
  // The callback may call Stop or Configure on this same service, which can free what is in use
  // here. A changed Generation is the sign of it; after *Gone the callers just free their own
  // packet and return.
  UINT32 generation = Service->Generation;
  EFI_DHCP4_PACKET *replacement = nullptr;
  EFI_STATUS status =
      Service->Config.Dhcp4Callback(&Service->Owner->Protocol, Service->Config.CallbackContext, Service->State, Event,
                                    Packet ? *Packet : nullptr, MayReplace ? &replacement : nullptr);
  if (Service->Generation != generation || Service->Stopping) {
    *Gone = TRUE;
    return EFI_ABORTED;
  }
  // The caller keeps its packet; a copy replaces ours.
  if (MayReplace && replacement && Packet && replacement->Length >= kFixedLength &&
      replacement->Size >= replacement->Length) {
    // A replacement shorter than the fixed part, or longer than its own buffer, is ignored and our
    // packet is kept. The same happens when the copy cannot be made.
    if (EFI_DHCP4_PACKET *copy = CopyPacket(replacement)) {
      FreePool(*Packet);
      *Packet = copy;
    }
  }
  return status;
}

EFI_STATUS Transmit(Dhcp4Service *Service, const EFI_DHCP4_PACKET *Packet, BOOLEAN Unicast) {
  // The source address follows the message's client address field, which BuildMessage fills in for
  // renewing and rebinding.
  BOOLEAN leased = !IsZero(Packet->Dhcp4.Header.ClientAddr);
  const EFI_IPv4_ADDRESS &source = leased ? Packet->Dhcp4.Header.ClientAddr : kZero;
  if (Unicast)
    return SendDatagram(Service, source, Service->ServerAddress, &Service->ServerMac, kClientPort, kServerPort,
                        &Packet->Dhcp4, Packet->Length);
  return SendDatagram(Service, source, kBroadcastIp, nullptr, kClientPort, kServerPort, &Packet->Dhcp4,
                      Packet->Length);
}

// Renewing asks the server that gave the lease; rebinding broadcasts, so that any server may
// extend it.
BOOLEAN UnicastPhase(const Dhcp4Service *Service) { return Service->Phase == Phase::Renewing; }

// Sends a fresh message of the phase, first shown to the callback under Event.
EFI_STATUS SendFirst(Dhcp4Service *Service, UINT8 Type, EFI_DHCP4_EVENT Event, BOOLEAN Discover, BOOLEAN *Gone) {
  // *Gone is left unwritten when the message cannot be built, so callers must start it at FALSE.
  EFI_DHCP4_PACKET *packet = BuildMessage(Service, Type);
  if (!packet) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = Callback(Service, Event, &packet, TRUE, Gone);
  if (*Gone || EFI_ERROR(status)) {
    FreePool(packet);
    return *Gone ? EFI_ABORTED : status;
  }
  FreePool(Service->Sent);
  // Sent and its deadline are in place before the transmission, so ProcessTick can repeat a
  // message whose first send failed.
  Service->Sent = packet;
  Service->TryIndex = 0;
  Service->Retransmit = Service->Clock + TryTimeout(Service, Discover, 0);
  return Transmit(Service, packet, UnicastPhase(Service));
}

// Returns to Init, from which the process may be started again. State is settled before Finish,
// because signalling the event can run code that looks at it.
VOID Abort(Dhcp4Service *Service, EFI_STATUS Status) {
  ForgetLease(Service);
  Service->Phase = Phase::Idle;
  Service->State = Dhcp4Init;
  Finish(Service, Status);
}

VOID BeginDiscovery(Dhcp4Service *Service) {
  ForgetLease(Service);
  // A new id makes late answers to the former exchange fail HeaderMatches. ProcessStart is kept,
  // so the seconds field goes on counting from StartProcess.
  Service->Xid = NewXid(Service);
  Service->Phase = Phase::Discovering;
  Service->State = Dhcp4Selecting;
  BOOLEAN gone = FALSE;
  EFI_STATUS status = SendFirst(Service, kDiscover, Dhcp4SendDiscover, TRUE, &gone);
  // A send that fails is retried when its timeout runs out, as a lost one would be.
  if (!gone && status == EFI_ABORTED) Abort(Service, EFI_ABORTED);
}

// Replies may be broadcast and so reach other clients too; operation, id and hardware address must
// all fit before a message is taken as ours.
BOOLEAN HeaderMatches(const Dhcp4Service *Service, const EFI_DHCP4_HEADER *Header) {
  return Header->OpCode == kBootReply && ReadBigEndian32(&Header->Xid) == Service->Xid &&
         Header->HwAddrLen == Service->HwLength &&
         CompareMem(Header->ClientHwAddr, Service->Mac.Addr, Service->HwLength) == 0;
}

// The subnet mask of the address's class, for a server that sends none.
EFI_IPv4_ADDRESS ClassMask(const EFI_IPv4_ADDRESS &Address) {
  UINT8 first = Address.Addr[0];
  if (first < 128) return {{255, 0, 0, 0}};
  if (first < 192) return {{255, 255, 0, 0}};
  return {{255, 255, 255, 0}};
}

VOID TakeLease(Dhcp4Service *Service, EFI_DHCP4_PACKET *Ack, const EFI_MAC_ADDRESS &From) {
  const UINT8 *message = MessageOf(Ack);
  UINT32 length = Ack->Length;
  Service->ClientAddress = Ack->Dhcp4.Header.YourAddr;
  EFI_IPv4_ADDRESS server;
  if (OptionAddress(message, length, kOptServerId, &server)) Service->ServerAddress = server;
  if (!OptionAddress(message, length, kOptSubnetMask, &Service->SubnetMask))
    Service->SubnetMask = ClassMask(Service->ClientAddress);
  if (!OptionAddress(message, length, kOptRouter, &Service->RouterAddress)) Service->RouterAddress = kZero;
  UINT32 lease = kInfiniteLease, t1 = 0, t2 = 0;
  OptionU32(message, length, kOptLeaseTime, &lease);
  Service->LeaseTime = lease;
  Service->LeaseStart = Service->Clock;
  if (lease == kInfiniteLease) {
    Service->RenewAt = Service->RebindAt = Service->ExpireAt = 0;
  } else {
    // Missing or impossible times fall back to half and seven eighths of the lease: 3600 seconds
    // gives T1 1800 and T2 3150. The product is taken in 64 bits because a long lease times 7 does
    // not fit in 32.
    if (!OptionU32(message, length, kOptRenewalTime, &t1) || t1 > lease) t1 = lease / 2;
    if (!OptionU32(message, length, kOptRebindingTime, &t2) || t2 > lease || t2 < t1)
      t2 = static_cast<UINT32>(UINT64(lease) * 7 / 8);
    Service->RenewAt = Service->Clock + UINT64(t1) * kSecond;
    Service->RebindAt = Service->Clock + UINT64(t2) * kSecond;
    Service->ExpireAt = Service->Clock + UINT64(lease) * kSecond;
  }
  CopyMem(&Service->ServerMac, &From, sizeof From);
  FreePool(Service->Reply);
  Service->Reply = Ack;
  FreePool(Service->Sent);
  Service->Sent = nullptr;
  Service->State = Dhcp4Bound;
  Service->Phase = Phase::Bound;
}

VOID LoseAddress(Dhcp4Service *Service, EFI_STATUS Status) {
  BOOLEAN gone = FALSE;
  // Called before Abort so that the owner can still see the lease it is losing. The status is
  // ignored, since the address is lost whatever the owner answers.
  Callback(Service, Dhcp4AddressLost, nullptr, FALSE, &gone);
  if (!gone) Abort(Service, Status);
}

VOID OnOffer(Dhcp4Service *Service, EFI_DHCP4_PACKET *Offer) {
  EFI_IPv4_ADDRESS server;
  // The REQUEST has to name both the address and the server, so an offer lacking either is dropped
  // and discovery goes on.
  if (IsZero(Offer->Dhcp4.Header.YourAddr) ||
      !OptionAddress(MessageOf(Offer), Offer->Length, kOptServerId, &server)) {
    FreePool(Offer);
    return;
  }
  BOOLEAN gone = FALSE;
  EFI_STATUS status = Callback(Service, Dhcp4RcvdOffer, &Offer, FALSE, &gone);
  if (gone || status == EFI_NOT_READY) {  // passed over; more offers may come
    FreePool(Offer);
    return;
  }
  // The first offer not passed over is chosen at once, and this second call may replace it.
  // EFI_NOT_READY means "wait for more" in the first call alone; here it aborts like other errors.
  if (status == EFI_SUCCESS) status = Callback(Service, Dhcp4SelectOffer, &Offer, TRUE, &gone);
  // Offer is not yet stored in the service, so StopProcess did not free it.
  if (gone) {
    FreePool(Offer);
    return;
  }
  if (EFI_ERROR(status)) {
    FreePool(Offer);
    Abort(Service, EFI_ABORTED);
    return;
  }
  FreePool(Service->Offer);
  Service->Offer = Offer;
  Service->Phase = Phase::Requesting;
  Service->State = Dhcp4Requesting;
  status = SendFirst(Service, kRequest, Dhcp4SendRequest, FALSE, &gone);
  if (!gone && status == EFI_ABORTED) Abort(Service, EFI_ABORTED);
}

VOID OnAck(Dhcp4Service *Service, EFI_DHCP4_PACKET *Ack, const EFI_MAC_ADDRESS &From) {
  if (IsZero(Ack->Dhcp4.Header.YourAddr)) {
    FreePool(Ack);
    return;
  }
  if (Service->Phase == Phase::Requesting) {
    EFI_IPv4_ADDRESS offered, acked;
    if (OptionAddress(MessageOf(Service->Offer), Service->Offer->Length, kOptServerId, &offered) &&
        OptionAddress(MessageOf(Ack), Ack->Length, kOptServerId, &acked) && CompareMem(&offered, &acked, 4) != 0) {
      FreePool(Ack);  // another server's answer to our broadcast
      return;
    }
  }
  BOOLEAN gone = FALSE;
  EFI_STATUS status = Callback(Service, Dhcp4RcvdAck, &Ack, FALSE, &gone);
  if (gone) {
    FreePool(Ack);
    return;
  }
  if (EFI_ERROR(status)) {
    FreePool(Ack);
    Abort(Service, EFI_ABORTED);
    return;
  }
  // From here Ack belongs to the service. The lease stands, so the status of the next callback is
  // not used.
  TakeLease(Service, Ack, From);
  Callback(Service, Dhcp4BoundCompleted, &Service->Reply, FALSE, &gone);
  if (!gone) Finish(Service, EFI_SUCCESS);
}

VOID OnNak(Dhcp4Service *Service, EFI_DHCP4_PACKET *Nak) {
  BOOLEAN gone = FALSE;
  EFI_STATUS status = Callback(Service, Dhcp4RcvdNak, &Nak, FALSE, &gone);
  FreePool(Nak);
  if (gone) return;
  if (EFI_ERROR(status)) {
    Abort(Service, EFI_ABORTED);
    return;
  }
  // A refused renewal means the address may no longer be used, so the lease ends and no discovery
  // follows by itself.
  if (Service->Phase == Phase::Renewing || Service->Phase == Phase::Rebinding) {
    LoseAddress(Service, EFI_ABORTED);
    return;
  }
  // RFC 2131: a NAK to a REQUEST sends the client back to INIT.
  BeginDiscovery(Service);
}

// Retransmits, or gives up when the tries are used.
VOID Retry(Dhcp4Service *Service) {
  BOOLEAN discover = Service->Phase == Phase::Discovering;
  // SendFirst was try 0. With four tries the same message goes out again for 1, 2 and 3, and the
  // fourth timeout gives up.
  if (++Service->TryIndex < TryCount(Service, discover)) {
    UINT64 seconds = (Service->Clock - Service->ProcessStart) / kSecond;
    WriteBigEndian16(&Service->Sent->Dhcp4.Header.Seconds, static_cast<UINT16>(seconds > 0xFFFF ? 0xFFFF : seconds));
    Service->Retransmit = Service->Clock + TryTimeout(Service, discover, Service->TryIndex);
    Transmit(Service, Service->Sent, UnicastPhase(Service));
    return;
  }
  BOOLEAN gone = FALSE;
  switch (Service->Phase) {
    case Phase::Rebooting:  // the address could not be confirmed: ask for one afresh
      BeginDiscovery(Service);
      return;
    case Phase::Renewing:
    case Phase::Rebinding:
      FreePool(Service->Sent);
      Service->Sent = nullptr;
      Service->Phase = Phase::Bound;
      // An automatic renewal that ran out of tries leaves State at Renewing or Rebinding while
      // Phase returns to Bound. ProcessTick needs that: State Bound would start the renewal again
      // on the next tick, whereas now it waits for the rebinding or expiry time.
      if (Service->Waiting || Service->CompletionEvent) {
        // Asked for by a caller: the lease stands as it was.
        Service->State = Dhcp4Bound;
        Finish(Service, EFI_TIMEOUT);
      }
      return;
    default:
      Callback(Service, Dhcp4Fail, nullptr, FALSE, &gone);
      if (!gone) Abort(Service, EFI_TIMEOUT);
      return;
  }
}

BOOLEAN Exchanging(const Dhcp4Service *Service) {
  return Service->Phase != Phase::Idle && Service->Phase != Phase::Bound;
}

}  // namespace

EFI_STATUS StartProcess(Dhcp4Service *Service, EFI_EVENT CompletionEvent) {
  if (Service->State == Dhcp4Stopped || !Service->Owner) return EFI_NOT_STARTED;
  if (Service->Phase != Phase::Idle) return EFI_ALREADY_STARTED;
  EFI_SIMPLE_NETWORK_MODE mode;
  // Only a definite report of no media stops the start; a failed query or an adapter that cannot
  // tell lets it go ahead.
  if (!EFI_ERROR(Service->Mnp->GetModeData(Service->Mnp, nullptr, &mode)) && mode.MediaPresentSupported &&
      !mode.MediaPresent)
    return EFI_NO_MEDIA;
  // Set before the first send, since a callback that aborts or stops the process there already
  // reaches Finish, which uses these fields.
  Service->CompletionEvent = CompletionEvent;
  Service->Waiting = CompletionEvent == nullptr;
  Service->Result = EFI_NOT_READY;
  Service->ProcessStart = Service->Clock;
  // With a configured client address the process skips discovery and asks for that address
  // directly; Retry falls back to discovery if nobody answers.
  if (!IsZero(Service->Config.ClientAddress)) {
    ForgetLease(Service);
    Service->Xid = NewXid(Service);
    Service->Phase = Phase::Rebooting;
    Service->State = Dhcp4Rebooting;
    BOOLEAN gone = FALSE;
    EFI_STATUS status = SendFirst(Service, kRequest, Dhcp4SendRequest, FALSE, &gone);
    if (!gone && status == EFI_ABORTED) Abort(Service, EFI_ABORTED);
  } else {
    BeginDiscovery(Service);
  }
  // Success means started, even if the callback has aborted the process by now; the outcome is in
  // Result.
  return EFI_SUCCESS;
}

EFI_STATUS RenewProcess(Dhcp4Service *Service, BOOLEAN Rebind, EFI_EVENT CompletionEvent) {
  if (Service->State == Dhcp4Stopped || !Service->Owner) return EFI_NOT_STARTED;
  // Both must say Bound. After an automatic renewal has timed out, State still reads Renewing and
  // a request is denied.
  if (Service->State != Dhcp4Bound || Service->Phase != Phase::Bound) return EFI_ACCESS_DENIED;
  Service->CompletionEvent = CompletionEvent;
  Service->Waiting = CompletionEvent == nullptr;
  Service->Result = EFI_NOT_READY;
  Service->ProcessStart = Service->Clock;
  Service->Xid = NewXid(Service);
  Service->Phase = Rebind ? Phase::Rebinding : Phase::Renewing;
  Service->State = Rebind ? Dhcp4Rebinding : Dhcp4Renewing;
  BOOLEAN gone = FALSE;
  EFI_STATUS status =
      SendFirst(Service, kRequest, Rebind ? Dhcp4EnterRebinding : Dhcp4EnterRenewing, FALSE, &gone);
  if (gone) return EFI_ABORTED;
  // The lease is untouched, so the service goes back to Bound. The caller learns of the failure
  // from the status, and its event is dropped unsignalled.
  if (status == EFI_ABORTED || status == EFI_OUT_OF_RESOURCES) {
    Service->Phase = Phase::Bound;
    Service->State = Dhcp4Bound;
    Service->CompletionEvent = nullptr;
    Service->Waiting = FALSE;
    return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReleaseLease(Dhcp4Service *Service) {
  switch (Service->State) {
    case Dhcp4Bound:
    case Dhcp4Renewing:
    case Dhcp4Rebinding: {
      // Built and sent before Abort clears the addresses it uses. The lease is given up even when
      // sending fails, and a caller waiting on a renewal is let go with EFI_ABORTED.
      EFI_DHCP4_PACKET *release = BuildMessage(Service, kRelease);
      EFI_STATUS status = release ? SendDatagram(Service, Service->ClientAddress, Service->ServerAddress,
                                                 &Service->ServerMac, kClientPort, kServerPort, &release->Dhcp4,
                                                 release->Length)
                                  : EFI_OUT_OF_RESOURCES;
      FreePool(release);
      Abort(Service, EFI_ABORTED);
      return EFI_ERROR(status) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
    }
    case Dhcp4InitReboot:
    case Dhcp4Init:
      Service->State = Dhcp4Init;
      return EFI_SUCCESS;
    default:
      return EFI_ACCESS_DENIED;
  }
}

VOID StopProcess(Dhcp4Service *Service) {
  // Tells a Callback further up the stack, when the stop came from inside one, that the service
  // changed under it.
  ++Service->Generation;
  ForgetLease(Service);
  Service->Phase = Phase::Idle;
  Service->State = Dhcp4Stopped;
  Finish(Service, EFI_ABORTED);
}

VOID ProcessMessage(Dhcp4Service *Service, const UINT8 *Message, UINT32 Length, const EFI_MAC_ADDRESS &From) {
  if (!Exchanging(Service) || Length < kFixedLength) return;
  if (!HeaderMatches(Service, reinterpret_cast<const EFI_DHCP4_HEADER *>(Message))) return;
  UINT8 type = MessageType(Message, Length);
  BOOLEAN offer = type == kOffer && Service->Phase == Phase::Discovering;
  BOOLEAN answer = (type == kAck || type == kNak) && Service->Phase != Phase::Discovering;
  if (!offer && !answer) return;
  // A copy, because the handlers keep the packet or free it. Without memory the message is dropped
  // as if it had been lost on the way.
  EFI_DHCP4_PACKET *packet = NewPacket(Length);
  if (!packet) return;
  CopyMem(&packet->Dhcp4, Message, Length);
  packet->Length = Length;
  if (offer)
    OnOffer(Service, packet);
  else if (type == kAck)
    OnAck(Service, packet, From);
  else
    OnNak(Service, packet);
}

VOID ProcessTick(Dhcp4Service *Service) {
  Service->Clock += kTick;
  BOOLEAN leased = Service->State == Dhcp4Bound || Service->State == Dhcp4Renewing ||
                   Service->State == Dhcp4Rebinding;
  BOOLEAN gone = FALSE;
  // The lease times come first: a renewal still retrying gives way to rebinding at T2.
  if (leased && Service->ExpireAt && Service->Clock >= Service->ExpireAt) {
    LoseAddress(Service, EFI_ABORTED);
    return;
  }
  // A renewal still under way is replaced with a new id, message and try count, while a waiting
  // caller or its event carries over to the rebinding.
  if (leased && Service->RebindAt && Service->Clock >= Service->RebindAt && Service->State != Dhcp4Rebinding) {
    Service->Xid = NewXid(Service);
    Service->ProcessStart = Service->Clock;
    Service->Phase = Phase::Rebinding;
    Service->State = Dhcp4Rebinding;
    // Declined by the callback: State stays Rebinding so that the next tick does not ask again,
    // and the lease runs on to its expiry. The renewal below does the same and leaves the next
    // attempt to T2.
    if (SendFirst(Service, kRequest, Dhcp4EnterRebinding, FALSE, &gone) == EFI_ABORTED && !gone)
      Service->Phase = Phase::Bound;
    return;
  }
  if (leased && Service->RenewAt && Service->Clock >= Service->RenewAt && Service->State == Dhcp4Bound &&
      Service->Phase == Phase::Bound) {
    Service->Xid = NewXid(Service);
    Service->ProcessStart = Service->Clock;
    Service->Phase = Phase::Renewing;
    Service->State = Dhcp4Renewing;
    if (SendFirst(Service, kRequest, Dhcp4EnterRenewing, FALSE, &gone) == EFI_ABORTED && !gone)
      Service->Phase = Phase::Bound;
    return;
  }
  if (Exchanging(Service) && Service->Clock >= Service->Retransmit && Service->Sent) Retry(Service);
}

VOID WaitForProcess(Dhcp4Service *Service) {
  EFI_EVENT pause = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &pause))) pause = nullptr;
  // 10 ms, in units of 100 ns.
  if (pause) gBS->SetTimer(pause, TimerPeriodic, 100000);
  // Finish clears Waiting when the process ends, whatever its result.
  while (Service->Waiting && !Service->Stopping) {
    Service->Mnp->Poll(Service->Mnp);
    // Checking an event lets the firmware run its due timers.
    if (pause) gBS->CheckEvent(pause);
  }
  if (pause) gBS->CloseEvent(pause);
}

}  // namespace dhcp4
