// Interfaces: an address on the wire with its ARP child, link-level transmission with
// queues of frames waiting for ARP, cancellation, and the one MNP receive.
//
// Token notifications run at TPL_NOTIFY and only queue deferred calls; the work (lists,
// callbacks) runs at TPL_CALLBACK.
#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/protocol/arp.h"
#include "ip4_records.h"
#include "network/deferred_calls.h"
#include "network/ipv4_address.h"
#include "support/network_services.h"

namespace ip4 {

namespace {

using TxTokens = ListView<Ip4LinkTxToken, &Ip4LinkTxToken::Link>;
using ArpQueues = ListView<Ip4ArpQueue, &Ip4ArpQueue::Link>;

// Unlinks, closes the event and frees, but leaves the packet alone: the callback, or the caller of
// a failed send, releases that. A token that was never queued may come here too, because
// CreateTxToken points its link at itself and unlinking it touches no other entry.
VOID FreeTxToken(Ip4LinkTxToken *Token) {
  RemoveEntryList(&Token->Link);
  if (Token->MnpToken.Event) gBS->CloseEvent(Token->MnpToken.Event);
  Token->Signature = 0;
  FreePool(Token);
}

VOID EFIAPI FrameSent(VOID *Context) {
  auto *token = static_cast<Ip4LinkTxToken *>(Context);
  // The token leaves the list before the callback runs, so a callback that walks or cancels
  // SentFrames does not meet a frame that is already finished.
  RemoveEntryList(&token->Link);
  token->Callback(token->IpInstance, token->Packet, token->MnpToken.Status, 0, token->Context);
  FreeTxToken(token);
}

VOID EFIAPI OnFrameSent(EFI_EVENT Event, VOID *Context) { QueueDeferredCall(FrameSent, Context); }

// Prepares everything about a frame except DstMac, which SendFrame or ArpResolved fills in before
// TransmitNow. On nullptr nothing has been taken over and the packet still belongs to the caller.
Ip4LinkTxToken *CreateTxToken(Ip4Interface *Interface, Ip4Instance *Instance, PacketBuffer *Packet,
                              FrameCallback Callback, VOID *Context) {
  UINT32 rows = 0;
  for (UINT32 i = 0; i < Packet->BlockOpCount; ++i) rows += Packet->BlockOps[i].Size != 0 ? 1 : 0;
  // FragmentCount is 16 bits wide, so a larger table could not be described to MNP.
  if (rows > 0xFFFF) return nullptr;
  // The structure already holds the first row of the table: three non-empty blocks need two more
  // rows, while none or one needs no extra room.
  UINTN size = sizeof(Ip4LinkTxToken) + (rows > 1 ? rows - 1 : 0) * sizeof(EFI_MANAGED_NETWORK_FRAGMENT_DATA);
  auto *token = static_cast<Ip4LinkTxToken *>(AllocateZeroPool(size));
  if (!token) return nullptr;
  token->Signature = kTxTokenSignature;
  InitializeListHead(&token->Link);
  token->Interface = Interface;
  token->IpInstance = Instance;
  token->Callback = Callback;
  token->Context = Context;
  token->Packet = Packet;
  token->SrcMac = Interface->Mac;
  token->MnpToken.Status = EFI_NOT_READY;
  token->MnpToken.Packet.TxData = &token->MnpTxData;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnFrameSent, token, &token->MnpToken.Event))) {
    FreePool(token);
    return nullptr;
  }
  EFI_MANAGED_NETWORK_TRANSMIT_DATA &tx = token->MnpTxData;
  // Both addresses point into the token itself, so it has to stay allocated until MNP is done with
  // the frame.
  tx.DestinationAddress = &token->DstMac;
  tx.SourceAddress = &token->SrcMac;
  tx.ProtocolType = 0x0800;
  tx.DataLength = Packet->TotalSize;
  // A header length of zero tells MNP to build the link header from the addresses and protocol
  // type given here.
  tx.HeaderLength = 0;
  UINT32 count = rows;
  BuildPacketFragmentTable(Packet, reinterpret_cast<PacketFragment *>(tx.FragmentTable), &count);
  tx.FragmentCount = static_cast<UINT16>(count);
  return token;
}

// Hands a finished token to MNP. On failure the token is off the list again but still allocated,
// and its callback has not run; SendFrame then frees it silently, while ArpResolved reports the
// error through the callback.
EFI_STATUS TransmitNow(Ip4Interface *Interface, Ip4LinkTxToken *Token) {
  // Listed before the call, so that a completion or a cancel finds the token in SentFrames however
  // soon it comes.
  InsertTailList(&Interface->SentFrames, &Token->Link);
  EFI_STATUS status = Interface->Mnp->Transmit(Interface->Mnp, &Token->MnpToken);
  if (EFI_ERROR(status)) RemoveEntryList(&Token->Link);
  return status;
}

// Ends a frame that MNP does not hold, either still waiting for ARP or refused by Transmit. Frames
// MNP has accepted end in FrameSent instead.
VOID CompleteAndFree(Ip4LinkTxToken *Token, EFI_STATUS Status) {
  RemoveEntryList(&Token->Link);
  Token->Callback(Token->IpInstance, Token->Packet, Status, 0, Token->Context);
  FreeTxToken(Token);
}

VOID FreeArpQueue(Ip4ArpQueue *Queue, EFI_STATUS Status) {
  RemoveEntryList(&Queue->Link);
  // Each pass frees the token it stands on, so the iteration depends on the next link having been
  // read beforehand.
  for (Ip4LinkTxToken &token : TxTokens(&Queue->Frames)) CompleteAndFree(&token, Status);
  if (Queue->OnResolved) gBS->CloseEvent(Queue->OnResolved);
  Queue->Signature = 0;
  FreePool(Queue);
}

// Runs once ARP has answered, given up or been cancelled, and is where a queue that was waiting on
// its event gets freed. Waiting frames either move on to MNP or fail together.
VOID EFIAPI ArpResolved(VOID *Context) {
  auto *queue = static_cast<Ip4ArpQueue *>(Context);
  RemoveEntryList(&queue->Link);
  // A cancelled queue has no frames left and may have outlived its interface.
  if (!IsListEmpty(&queue->Frames)) {
    Ip4Interface *interface = queue->Interface;
    BOOLEAN resolved = FALSE;
    // An address that is still all zero means ARP found nothing. With a HwAddressLength of 0 the
    // loop does not run, and the frames fail with EFI_NO_MAPPING.
    for (UINT32 i = 0; i < interface->HwAddressLength; ++i) resolved = resolved || queue->Mac.Addr[i] != 0;
    if (!resolved) {
      FreeArpQueue(queue, EFI_NO_MAPPING);
      return;
    }
    for (Ip4LinkTxToken &token : TxTokens(&queue->Frames)) {
      // The same link serves both lists, so the token must leave this queue before TransmitNow
      // puts it on SentFrames.
      RemoveEntryList(&token.Link);
      token.DstMac = queue->Mac;
      EFI_STATUS status = TransmitNow(interface, &token);
      if (EFI_ERROR(status)) CompleteAndFree(&token, status);
    }
  }
  // No frames are left by now, so the status reaches nobody and only the event and the record are
  // released.
  FreeArpQueue(queue, EFI_NO_MAPPING);
}

VOID EFIAPI OnArpResolved(EFI_EVENT Event, VOID *Context) { QueueDeferredCall(ArpResolved, Context); }

// May be called repeatedly, as a cleared handle makes it return at once. The protocol is closed
// before the child is destroyed, because the child cannot go while it is still held open.
// Afterwards SendFrame sees no Arp and refuses unicast frames.
VOID CloseArpChild(Ip4Interface *Interface) {
  if (!Interface->ArpHandle) return;
  gBS->CloseProtocol(Interface->ArpHandle, &gEfiArpProtocolGuid, Interface->Image, Interface->Controller);
  RemoveBindingChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid,
                     Interface->ArpHandle);
  Interface->ArpHandle = nullptr;
  Interface->Arp = nullptr;
}

// The receive token: its packet's storage is the frame, recycled when the packet dies.
VOID FreeRxToken(Ip4LinkRxToken *Token) {
  if (Token->MnpToken.Event) gBS->CloseEvent(Token->MnpToken.Event);
  Token->Signature = 0;
  FreePool(Token);
}

// Called when the packet's storage is released. The token has to live as long as the packet, since
// the recycle event that returns the buffer to MNP is reached through it.
VOID RecycleFrame(VOID *Argument) {
  auto *token = static_cast<Ip4LinkRxToken *>(Argument);
  gBS->SignalEvent(token->MnpToken.Packet.RxData->RecycleEvent);
  FreeRxToken(token);
}

VOID EFIAPI FrameReceived(VOID *Context) {
  auto *token = static_cast<Ip4LinkRxToken *>(Context);
  // Cleared before the callback, so that the callback can call StartReceiving again without
  // getting EFI_ALREADY_STARTED.
  if (token->Interface->RecvRequest == token) token->Interface->RecvRequest = nullptr;
  // Copied out because the error paths free the token before they call back.
  ReceiveCallback callback = token->Callback;
  Ip4Service *service = token->Context;
  EFI_STATUS status = token->MnpToken.Status;
  EFI_MANAGED_NETWORK_RECEIVE_DATA *rx = token->MnpToken.Packet.RxData;
  if (EFI_ERROR(status) || !rx) {
    FreeRxToken(token);
    // A completion that reports success but brings no data is passed on as EFI_DEVICE_ERROR, so a
    // null packet always comes with an error status.
    callback(service, nullptr, EFI_ERROR(status) ? status : EFI_DEVICE_ERROR, 0);
    return;
  }
  PacketFragment fragment = {rx->DataLength, static_cast<UINT8 *>(rx->PacketData)};
  PacketBuffer *packet = PacketBufferFromFragments(&fragment, 1, 0, 0, RecycleFrame, token);
  if (!packet) {
    // Without a packet there is nothing to trigger RecycleFrame later, so the buffer is given back
    // and the token freed by hand.
    gBS->SignalEvent(rx->RecycleEvent);
    FreeRxToken(token);
    callback(service, nullptr, EFI_OUT_OF_RESOURCES, 0);
    return;
  }
  UINT32 flag = (rx->BroadcastFlag ? kLinkBroadcast : 0) | (rx->MulticastFlag ? kLinkMulticast : 0) |
                (rx->PromiscuousFlag ? kLinkPromiscuous : 0);
  // From here the packet owns the token and the MNP buffer; the receiver returns both by freeing
  // the packet.
  callback(service, packet, EFI_SUCCESS, flag);
}

VOID EFIAPI OnFrameReceived(EFI_EVENT Event, VOID *Context) { QueueDeferredCall(FrameReceived, Context); }

}  // namespace

Ip4Interface *CreateInterface(EFI_MANAGED_NETWORK_PROTOCOL *Mnp, EFI_HANDLE Controller, EFI_HANDLE Image) {
  Ip4Interface *interface = AllocateZeroPoolOf<Ip4Interface>();
  if (!interface) return nullptr;
  EFI_SIMPLE_NETWORK_MODE mode{};
  EFI_STATUS status = Mnp->GetModeData(Mnp, nullptr, &mode);
  // EFI_NOT_STARTED only says that this MNP child is not configured yet; the mode data is still
  // used.
  if (EFI_ERROR(status) && status != EFI_NOT_STARTED) {
    FreePool(interface);
    return nullptr;
  }
  interface->Signature = kInterfaceSignature;
  InitializeListHead(&interface->Link);
  InitializeListHead(&interface->ArpQueues);
  InitializeListHead(&interface->SentFrames);
  InitializeListHead(&interface->IpInstances);
  interface->Controller = Controller;
  interface->Image = Image;
  interface->RefCount = 1;
  interface->Mnp = Mnp;
  interface->Mac = mode.CurrentAddress;
  interface->BroadcastMac = mode.BroadcastAddress;
  // Bounds the loop in ArpResolved: a size beyond the address array becomes 0 instead of being
  // read past its end.
  interface->HwAddressLength = mode.HwAddressSize > sizeof(EFI_MAC_ADDRESS) ? 0 : mode.HwAddressSize;
  return interface;
}

// Gives the interface its address and a fresh ARP child that answers for it. The old child goes
// first, since it was configured for the previous address. Configured is set only once ARP has
// accepted the new one.
EFI_STATUS SetInterfaceAddress(Ip4Interface *Interface, UINT32 Ip, UINT32 Mask) {
  Interface->Ip = Ip;
  Interface->SubnetMask = Mask;
  // All host bits set: a mask of 0xFFFFFF00 keeps the upper three bytes of the address and makes
  // the last one 0xFF.
  Interface->SubnetBrdcast = Interface->NetBrdcast = Ip | ~Mask;
  CloseArpChild(Interface);
  if (Ip == 0) {
    // Without an address there is nothing for ARP to answer for. The interface counts as
    // configured and can still send broadcast and multicast frames.
    Interface->Configured = TRUE;
    return EFI_SUCCESS;
  }
  EFI_HANDLE child = nullptr;
  EFI_STATUS status = SpawnBindingChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid,
                                        &child);
  if (EFI_ERROR(status)) return status;
  VOID *arp = nullptr;
  status = gBS->OpenProtocol(child, &gEfiArpProtocolGuid, &arp, Interface->Image, Interface->Controller,
                             EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    RemoveBindingChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid, child);
    return status;
  }
  Interface->ArpHandle = child;
  Interface->Arp = static_cast<EFI_ARP_PROTOCOL *>(arp);
  EFI_IPv4_ADDRESS station = Ipv4FromHost(Ip);
  EFI_ARP_CONFIG_DATA config{};
  config.SwAddressType = 0x0800;
  config.SwAddressLength = 4;
  config.StationAddress = station.Addr;
  status = Interface->Arp->Configure(Interface->Arp, &config);
  if (EFI_ERROR(status)) {
    CloseArpChild(Interface);
    return status;
  }
  Interface->Configured = TRUE;
  return EFI_SUCCESS;
}

INTN CastOnInterface(const Ip4Interface *Interface, UINT32 Address) {
  // The own address is tested first. With a mask of 0xFFFFFFFF the broadcast address equals Ip,
  // and the address must then count as the host, not as a broadcast.
  if (Address == Interface->Ip) return kCastLocalHost;
  if (Address == Interface->SubnetBrdcast) return kCastSubnetBroadcast;
  if (Address == Interface->NetBrdcast) return kCastNetBroadcast;
  return kCastNone;
}

// A whole datagram or its first fragment matches by Packet. The later fragments match by Context,
// because Output passes the datagram there.
BOOLEAN FrameOfPacket(const Ip4LinkTxToken *Token, const VOID *Packet) {
  return Token->Packet == Packet || Token->Context == Packet;
}

BOOLEAN FrameOfInstance(const Ip4LinkTxToken *Token, const VOID *Instance) { return Token->IpInstance == Instance; }

// A null Predicate selects every frame. Frames waiting for ARP end here, with Status. Frames
// already with MNP are only asked to stop and end later in FrameSent with MNP's own status, so a
// caller that needs them gone must dispatch the deferred calls.
VOID CancelFrames(Ip4Interface *Interface, EFI_STATUS Status, FramePredicate Predicate, const VOID *Context) {
  for (Ip4ArpQueue &queue : ArpQueues(&Interface->ArpQueues)) {
    for (Ip4LinkTxToken &token : TxTokens(&queue.Frames))
      if (!Predicate || Predicate(&token, Context)) CompleteAndFree(&token, Status);
    if (IsListEmpty(&queue.Frames)) {
      // The queue is freed by its resolved step, which the cancel signals.
      RemoveEntryList(&queue.Link);
      EFI_IPv4_ADDRESS ip = Ipv4FromHost(queue.Ip);
      // If ARP is gone or does not know the request, the event is signalled directly; otherwise
      // the unlinked queue would never be freed.
      if (!Interface->Arp || EFI_ERROR(Interface->Arp->Cancel(Interface->Arp, ip.Addr, queue.OnResolved)))
        gBS->SignalEvent(queue.OnResolved);
    }
  }
  for (Ip4LinkTxToken &token : TxTokens(&Interface->SentFrames))
    if (!Predicate || Predicate(&token, Context)) Interface->Mnp->Cancel(Interface->Mnp, &token.MnpToken);
}

// Success means the callback will report the outcome later, even if the frame is only waiting for
// ARP. On an error the callback is not called and the packet stays with the caller.
EFI_STATUS SendFrame(Ip4Interface *Interface, Ip4Instance *Instance, PacketBuffer *Packet, UINT32 NextHop,
                     FrameCallback Callback, VOID *Context) {
  Ip4LinkTxToken *token = CreateTxToken(Interface, Instance, Packet, Callback, Context);
  if (!token) return EFI_OUT_OF_RESOURCES;
  if (NextHop == kBroadcast) {
    token->DstMac = Interface->BroadcastMac;
  } else if ((NextHop & 0xF0000000u) == 0xE0000000u) {
    EFI_IP_ADDRESS group{};
    group.v4 = Ipv4FromHost(NextHop);
    EFI_STATUS status = Interface->Mnp->McastIpToMac(Interface->Mnp, FALSE, &group, &token->DstMac);
    if (EFI_ERROR(status)) {
      FreeTxToken(token);
      return status;
    }
  } else {
    if (!Interface->Arp) {
      FreeTxToken(token);
      return EFI_NO_MAPPING;
    }
    EFI_IPv4_ADDRESS hop = Ipv4FromHost(NextHop);
    // Asked without an event first: a known address lands directly in the token, and EFI_NOT_READY
    // means the frame has to wait.
    EFI_STATUS status = Interface->Arp->Request(Interface->Arp, hop.Addr, nullptr, token->DstMac.Addr);
    if (status == EFI_NOT_READY) {
      Ip4ArpQueue *queue = nullptr;
      // One queue serves all frames for the same next hop, so several fragments of a datagram
      // share a single ARP request.
      for (Ip4ArpQueue &waiting : ArpQueues(&Interface->ArpQueues))
        if (waiting.Ip == NextHop) queue = &waiting;
      if (!queue) {
        queue = AllocateZeroPoolOf<Ip4ArpQueue>();
        if (!queue) {
          FreeTxToken(token);
          return EFI_OUT_OF_RESOURCES;
        }
        queue->Signature = kArpQueueSignature;
        InitializeListHead(&queue->Link);
        InitializeListHead(&queue->Frames);
        queue->Interface = Interface;
        queue->Ip = NextHop;
        if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnArpResolved, queue, &queue->OnResolved))) {
          FreePool(queue);
          FreeTxToken(token);
          return EFI_OUT_OF_RESOURCES;
        }
        // ARP writes the answer into the queue's Mac, so the queue must outlive the request.
        // Immediate success is accepted too; the frame still goes out through ArpResolved.
        status = Interface->Arp->Request(Interface->Arp, hop.Addr, queue->OnResolved, queue->Mac.Addr);
        if (EFI_ERROR(status) && status != EFI_NOT_READY) {
          FreeArpQueue(queue, EFI_NO_MAPPING);
          FreeTxToken(token);
          return status;
        }
        InsertTailList(&Interface->ArpQueues, &queue->Link);
      }
      InsertTailList(&queue->Frames, &token->Link);
      return EFI_SUCCESS;
    }
    if (EFI_ERROR(status)) {
      FreeTxToken(token);
      return status;
    }
  }
  EFI_STATUS status = TransmitNow(Interface, token);
  if (EFI_ERROR(status)) FreeTxToken(token);
  return status;
}

// Asks MNP for one frame only. After each completion the receiver has to call this again to get
// the next.
EFI_STATUS StartReceiving(Ip4Interface *Interface, ReceiveCallback Callback, Ip4Service *Service) {
  if (Interface->RecvRequest) return EFI_ALREADY_STARTED;
  Ip4LinkRxToken *token = AllocateZeroPoolOf<Ip4LinkRxToken>();
  if (!token) return EFI_OUT_OF_RESOURCES;
  token->Signature = kRxTokenSignature;
  token->Interface = Interface;
  token->Callback = Callback;
  token->Context = Service;
  token->MnpToken.Status = EFI_NOT_READY;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnFrameReceived, token, &token->MnpToken.Event))) {
    FreePool(token);
    return EFI_OUT_OF_RESOURCES;
  }
  // Recorded before Receive, so that a completion finds its own token here and clears it.
  Interface->RecvRequest = token;
  EFI_STATUS status = Interface->Mnp->Receive(Interface->Mnp, &token->MnpToken);
  if (EFI_ERROR(status)) {
    Interface->RecvRequest = nullptr;
    FreeRxToken(token);
  }
  return status;
}

VOID StopReceiving(Ip4Interface *Interface) {
  if (!Interface->RecvRequest) return;
  Ip4LinkRxToken *token = Interface->RecvRequest;
  // The cancelled token completes through its deferred step, run here while the
  // service it reports to still exists.
  Interface->Mnp->Cancel(Interface->Mnp, &token->MnpToken);
  // FrameReceived may free the token in this call, so it must not be touched afterwards.
  DispatchDeferredCalls();
  Interface->RecvRequest = nullptr;
}

// Drops one reference. The frames of the leaving instance are cancelled even when others keep the
// interface: with a count of 2 it drops to 1 and the rest stays in place.
EFI_STATUS ReleaseInterface(Ip4Interface *Interface, Ip4Instance *Instance) {
  if (!Interface) return EFI_SUCCESS;
  if (Instance) CancelFrames(Interface, EFI_ABORTED, FrameOfInstance, Instance);
  if (--Interface->RefCount > 0) return EFI_SUCCESS;
  CancelFrames(Interface, EFI_ABORTED, nullptr, nullptr);
  StopReceiving(Interface);
  // Lets the cancelled sends and ARP queues finish while the interface still exists, as their
  // deferred steps use it.
  DispatchDeferredCalls();
  // Anything the cancels could not finish no longer points into this record.
  for (Ip4LinkTxToken &token : TxTokens(&Interface->SentFrames)) RemoveEntryList(&token.Link);
  for (Ip4ArpQueue &queue : ArpQueues(&Interface->ArpQueues)) RemoveEntryList(&queue.Link);
  // Only after the cancels, because CancelFrames needs Arp to withdraw its pending requests.
  CloseArpChild(Interface);
  RemoveEntryList(&Interface->Link);
  Interface->Signature = 0;
  FreePool(Interface);
  return EFI_SUCCESS;
}

}  // namespace ip4
