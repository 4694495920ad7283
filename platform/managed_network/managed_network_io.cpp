// The card's side: bringing it up, reading frames and sorting them to the children,
// sending frames with or without a VLAN tag, and the receive filters.
#include "base/globals.h"
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "managed_network.h"

namespace mnp {

namespace {

// Two 6-byte addresses and the 2-byte type.
constexpr UINTN kHeader = 14;
constexpr UINTN kTagLength = 4;
// Bounds the work of one poll, which runs at a raised TPL; further frames wait for the next one.
constexpr UINTN kFramesPerPoll = 64;
// With a 10 microsecond stall per try, each wait in SendFrame lasts about 10 ms at most.
constexpr UINTN kTransmitTries = 1000;

bool IsBroadcast(const UINT8 *Mac) {
  for (UINTN i = 0; i < 6; ++i)
    if (Mac[i] != 0xFF) return false;
  return true;
}
// The lowest bit of the first byte marks a group address. Broadcast has it too, so callers must
// test for broadcast first.
bool IsMulticast(const UINT8 *Mac) { return (Mac[0] & 1) != 0; }

bool InstanceJoined(MnpInstance *Instance, const UINT8 *Mac) {
  for (GroupEntry &group : ListView<GroupEntry, &GroupEntry::Link>(&Instance->Groups))
    if (CompareMem(group.Address.Addr, Mac, 6) == 0) return true;
  return false;
}

VOID EFIAPI PollTimerNotify(EFI_EVENT Event, VOID *Context) {
  auto *device = static_cast<MnpDevice *>(Context);
  // The clock advances even when no polling follows, so queue deadlines keep their meaning for
  // polls started elsewhere.
  device->Clock += kPollPeriod;
  // Background polling stops only when every configured child asked for that.
  bool poll = false;
  for (MnpService &service : ListView<MnpService, &MnpService::Link>(&device->Services))
    for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service.Instances))
      if (instance.Configured && !instance.Config.DisableBackgroundPolling) poll = true;
  if (poll) PollDevice(device);
}

// Runs when a child signals that it is done with a frame. The pointers in its receive data lead
// into the wrap, so they all become invalid here.
VOID EFIAPI RecycleNotify(EFI_EVENT Event, VOID *Context) {
  auto *wrap = static_cast<RxWrap *>(Context);
  gBS->CloseEvent(Event);
  wrap->RxData.RecycleEvent = nullptr;
  RemoveEntryList(&wrap->Link);
  FreePool(wrap);
}

// Frames that waited too long for a receive token are dropped.
VOID AgeQueue(MnpInstance *Instance, UINT64 Now) {
  for (RxWrap &wrap : ListView<RxWrap, &RxWrap::Link>(&Instance->RxQueue)) {
    if (wrap.Deadline == 0 || wrap.Deadline > Now) continue;
    RemoveEntryList(&wrap.Link);
    --Instance->RxQueued;
    FreePool(&wrap);
  }
}

struct FrameView {
  const UINT8 *Bytes;
  UINT32 Length;
  UINT32 HeaderLength;
  UINT16 Type;
  BOOLEAN Tagged;
  UINT16 VlanId;
};

// Reads the header in place and copies nothing, so the view is valid only as long as Bytes.
// Returns false for a frame too short for its header.
bool ParseFrame(const UINT8 *Bytes, UINTN Length, FrameView *View) {
  if (Length < kHeader) return false;
  View->Bytes = Bytes;
  View->Length = static_cast<UINT32>(Length);
  View->Type = static_cast<UINT16>(Bytes[12] << 8 | Bytes[13]);
  View->HeaderLength = kHeader;
  View->Tagged = FALSE;
  View->VlanId = 0;
  if (View->Type == kVlanTpid) {
    if (Length < kHeader + kTagLength) return false;
    // The low 12 bits are the VLAN id and the rest is dropped: bytes 60 05 give 0x6005 & 0x0FFF =
    // 5. The real type follows the tag, so the header is 18 bytes long.
    View->VlanId = static_cast<UINT16>((Bytes[14] << 8 | Bytes[15]) & 0x0FFF);
    View->Type = static_cast<UINT16>(Bytes[16] << 8 | Bytes[17]);
    View->HeaderLength = kHeader + kTagLength;
    View->Tagged = TRUE;
  }
  return true;
}

// Applies one child's filters and queues a private copy, so children can hold and recycle the same
// frame independently. A frame that is filtered out, or finds no room or memory, is dropped
// silently for this child alone.
VOID OfferFrame(MnpDevice *Device, MnpInstance *Instance, const FrameView &Frame) {
  const EFI_MANAGED_NETWORK_CONFIG_DATA &config = Instance->Config;
  // Comes before the address tests, so even a promiscuous child sees only its chosen type. For
  // tagged frames this is the type behind the tag.
  if (config.ProtocolTypeFilter != 0 && config.ProtocolTypeFilter != Frame.Type) return;
  const UINT8 *destination = Frame.Bytes;
  BOOLEAN broadcast = IsBroadcast(destination) ? TRUE : FALSE;
  BOOLEAN multicast = !broadcast && IsMulticast(destination) ? TRUE : FALSE;
  bool wanted;
  if (broadcast)
    wanted = config.EnableBroadcastReceive;
  else if (multicast)
    wanted = config.EnableMulticastReceive && InstanceJoined(Instance, destination);
  else
    wanted = config.EnableUnicastReceive && CompareMem(destination, Device->Snp->Mode->CurrentAddress.Addr, 6) == 0;
  BOOLEAN promiscuous = FALSE;
  if (!wanted) {
    if (!config.EnablePromiscuousReceive) return;
    // Set only when the ordinary filters refused the frame, not for everything a promiscuous child
    // receives.
    promiscuous = TRUE;
  }
  // A full queue loses the new frame and keeps the older ones.
  if (Instance->RxQueued >= kInstanceQueueLimit) return;
  auto *wrap = static_cast<RxWrap *>(AllocateZeroPool(sizeof(RxWrap) + Frame.Length));
  if (!wrap) return;
  CopyMem(wrap->Frame, Frame.Bytes, Frame.Length);
  wrap->Length = Frame.Length;
  EFI_MANAGED_NETWORK_RECEIVE_DATA &data = wrap->RxData;
  data.PacketLength = Frame.Length;
  data.HeaderLength = Frame.HeaderLength;
  data.AddressLength = 6;
  data.DataLength = Frame.Length - Frame.HeaderLength;
  data.BroadcastFlag = broadcast;
  data.MulticastFlag = multicast;
  data.PromiscuousFlag = promiscuous;
  data.ProtocolType = Frame.Type;
  data.DestinationAddress = wrap->Frame;
  data.SourceAddress = wrap->Frame + 6;
  data.MediaHeader = wrap->Frame;
  data.PacketData = wrap->Frame + Frame.HeaderLength;
  // ReceivedQueueTimeoutValue is in microseconds; the clock in 100 ns units.
  wrap->Deadline = config.ReceivedQueueTimeoutValue == 0 ? 0
                                                          : Device->Clock + UINT64(config.ReceivedQueueTimeoutValue) * 10;
  InsertTailList(&Instance->RxQueue, &wrap->Link);
  ++Instance->RxQueued;
}

VOID DispatchFrame(MnpDevice *Device, const FrameView &Frame) {
  for (MnpService &service : ListView<MnpService, &MnpService::Link>(&Device->Services)) {
    // Untagged and priority-tagged frames carry VLAN 0, the untagged service's.
    if (service.VlanId != Frame.VlanId) continue;
    for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service.Instances))
      if (instance.Configured) OfferFrame(Device, &instance, Frame);
  }
}

// Takes back the buffers the card has finished sending.
VOID RecycleTransmitBuffers(MnpDevice *Device) {
  // GetStatus hands back one finished buffer per call, so it is asked until it has none left.
  for (;;) {
    VOID *done = nullptr;
    if (EFI_ERROR(Device->Snp->GetStatus(Device->Snp, nullptr, &done)) || !done) return;
    for (UINTN i = 0; i < kTransmitBuffers; ++i)
      if (Device->TxBuffers[i] == done) Device->TxBusy[i] = FALSE;
  }
}

INTN FreeTransmitBuffer(MnpDevice *Device) {
  for (UINTN i = 0; i < kTransmitBuffers; ++i)
    if (!Device->TxBusy[i]) return static_cast<INTN>(i);
  return -1;
}

}  // namespace

// Works for queued frames, which have no recycle event yet, and for delivered ones. The wrap must
// be on a list, because it is unlinked here.
VOID FreeRxWrap(RxWrap *Wrap) {
  if (Wrap->RxData.RecycleEvent) gBS->CloseEvent(Wrap->RxData.RecycleEvent);
  RemoveEntryList(&Wrap->Link);
  FreePool(Wrap);
}

// Brings the card from whatever state it is in to initialized, noting which steps were taken here
// so that StopDevice undoes only those. Buffers come next and the timer last, since its first tick
// may already poll.
EFI_STATUS StartDevice(MnpDevice *Device) {
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = Device->Snp;
  if (snp->Mode->State == EfiSimpleNetworkStopped) {
    EFI_STATUS status = snp->Start(snp);
    if (EFI_ERROR(status) && status != EFI_ALREADY_STARTED) return status;
    Device->StartedSnp = TRUE;
  }
  if (snp->Mode->State != EfiSimpleNetworkInitialized) {
    EFI_STATUS status = snp->Initialize(snp, 0, 0);
    if (EFI_ERROR(status)) {
      if (Device->StartedSnp) snp->Stop(snp);
      Device->StartedSnp = FALSE;
      return status;
    }
    Device->InitializedSnp = TRUE;
  }
  // Leaves room for a VLAN tag: a 14-byte header and 1500-byte packets give 14 + 4 + 1500 = 1518.
  // The transmit buffers have the same size.
  Device->RxBufferSize = snp->Mode->MediaHeaderSize + kTagLength + snp->Mode->MaxPacketSize;
  Device->RxBuffer = static_cast<UINT8 *>(AllocatePool(Device->RxBufferSize));
  bool ok = Device->RxBuffer != nullptr;
  for (UINTN i = 0; ok && i < kTransmitBuffers; ++i) {
    Device->TxBuffers[i] = static_cast<UINT8 *>(AllocatePool(Device->RxBufferSize));
    ok = Device->TxBuffers[i] != nullptr;
  }
  EFI_STATUS status = ok ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  if (!EFI_ERROR(status))
    status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PollTimerNotify, Device, &Device->PollTimer);
  if (!EFI_ERROR(status)) status = gBS->SetTimer(Device->PollTimer, TimerPeriodic, kPollPeriod);
  // Copes with a half-finished start, because the record began zeroed and unset pointers are still
  // null.
  if (EFI_ERROR(status)) StopDevice(Device);
  return status;
}

VOID StopDevice(MnpDevice *Device) {
  // The timer goes first, so that no tick can poll with buffers that are being freed.
  if (Device->PollTimer) gBS->CloseEvent(Device->PollTimer);
  Device->PollTimer = nullptr;
  // Frames still held by children stay valid until here.
  for (RxWrap &wrap : ListView<RxWrap, &RxWrap::Link>(&Device->Delivered)) FreeRxWrap(&wrap);
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = Device->Snp;
  if (Device->InitializedSnp) {
    // Turns off all filters that are on and clears the multicast list before the card is shut
    // down.
    snp->ReceiveFilters(snp, 0, snp->Mode->ReceiveFilterSetting, TRUE, 0, nullptr);
    snp->Shutdown(snp);
  }
  if (Device->StartedSnp) snp->Stop(snp);
  Device->InitializedSnp = Device->StartedSnp = FALSE;
  FreePool(Device->RxBuffer);
  Device->RxBuffer = nullptr;
  for (UINTN i = 0; i < kTransmitBuffers; ++i) {
    FreePool(Device->TxBuffers[i]);
    Device->TxBuffers[i] = nullptr;
  }
}

// Pairs the oldest frame with the oldest token until either list is empty. Frames go over to the
// device's Delivered list, so they outlive the child's own queue.
VOID DeliverQueued(MnpInstance *Instance) {
  MnpDevice *device = Instance->Service->Device;
  ListView<TokenEntry, &TokenEntry::Link> tokens(&Instance->RxTokens);
  ListView<RxWrap, &RxWrap::Link> queue(&Instance->RxQueue);
  while (!tokens.IsEmpty() && !queue.IsEmpty()) {
    RxWrap *wrap = queue.First();
    // Created before anything is unlinked: if it fails, the frame and the token both stay where
    // they were for a later attempt.
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecycleNotify, wrap, &wrap->RxData.RecycleEvent)))
      return;
    TokenEntry *entry = tokens.First();
    tokens.Remove(*entry);
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN *token = entry->Token;
    // The entry is freed and both lists are up to date before the token is signaled, because the
    // child's notification may queue the same token again.
    FreePool(entry);
    queue.Remove(*wrap);
    --Instance->RxQueued;
    InsertTailList(&device->Delivered, &wrap->Link);
    token->Status = EFI_SUCCESS;
    token->Packet.RxData = &wrap->RxData;
    gBS->SignalEvent(token->Event);
  }
}

BOOLEAN PollDevice(MnpDevice *Device) {
  // Keeps the poll timer's notification from entering while the shared receive buffer and the
  // lists are in use.
  EFI_TPL old = gBS->RaiseTPL(TPL_CALLBACK);
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = Device->Snp;
  BOOLEAN moved = FALSE;
  RecycleTransmitBuffers(Device);
  for (UINTN n = 0; n < kFramesPerPoll; ++n) {
    UINTN size = Device->RxBufferSize;
    EFI_STATUS status = snp->Receive(snp, nullptr, &size, Device->RxBuffer, nullptr, nullptr, nullptr);
    if (status == EFI_BUFFER_TOO_SMALL) {
      // An oversize frame: read it into a scratch buffer to get it off the card.
      PoolPtr<UINT8> scratch(static_cast<UINT8 *>(AllocatePool(size)));
      if (!scratch) break;
      // The failed call left the needed size in size. The content is discarded, but the read is
      // needed, or the same frame would block those behind it.
      snp->Receive(snp, nullptr, &size, scratch.Get(), nullptr, nullptr, nullptr);
      continue;
    }
    if (EFI_ERROR(status)) break;
    FrameView frame;
    // The frame is copied for the children before the next Receive overwrites the buffer. One that
    // nobody wants still counts as movement.
    if (ParseFrame(Device->RxBuffer, size, &frame)) DispatchFrame(Device, frame);
    moved = TRUE;
  }
  for (MnpService &service : ListView<MnpService, &MnpService::Link>(&Device->Services))
    for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service.Instances)) {
      // Aging comes before delivery, so an expired frame does not reach a token.
      AgeQueue(&instance, Device->Clock);
      if (!instance.Configured) continue;
      // Must be worked out first, because delivery empties one of the two lists.
      bool waiting = !IsListEmpty(&instance.RxQueue) && !IsListEmpty(&instance.RxTokens);
      DeliverQueued(&instance);
      if (waiting) moved = TRUE;
    }
  gBS->RestoreTPL(old);
  return moved;
}

// Assembles the whole frame in one of the device's buffers, so the caller's fragments are no
// longer needed on return. The buffer belongs to the card until RecycleTransmitBuffers sees it
// come back.
EFI_STATUS SendFrame(MnpService *Service, const EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData) {
  MnpDevice *device = Service->Device;
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = device->Snp;
  INTN slot = FreeTransmitBuffer(device);
  for (UINTN tries = 0; slot < 0 && tries < kTransmitTries; ++tries) {
    RecycleTransmitBuffers(device);
    slot = FreeTransmitBuffer(device);
    if (slot < 0) gBS->Stall(10);
  }
  if (slot < 0) return EFI_NOT_READY;
  UINT8 *frame = device->TxBuffers[slot];
  UINTN length = 0;
  UINTN skip = 0;  // bytes of the caller's own header already written
  if (TxData->DestinationAddress) {
    CopyMem(frame, TxData->DestinationAddress->Addr, 6);
    CopyMem(frame + 6, TxData->SourceAddress ? TxData->SourceAddress->Addr : snp->Mode->CurrentAddress.Addr, 6);
    length = 12;
  } else {
    // The caller's header: its two addresses go first, the tag goes behind them.
    const EFI_MANAGED_NETWORK_FRAGMENT_DATA *fragments = TxData->FragmentTable;
    UINTN taken = 0;
    for (UINT16 i = 0; i < TxData->FragmentCount && taken < 12; ++i) {
      UINTN n = fragments[i].FragmentLength;
      if (n > 12 - taken) n = 12 - taken;
      CopyMem(frame + taken, fragments[i].FragmentBuffer, n);
      taken += n;
    }
    length = 12;
    skip = 12;
  }
  if (Service->Tagged) {
    // Priority goes in the top three bits and the id in the low twelve: priority 5 on VLAN 10
    // gives 0xA000 | 0x000A = 0xA00A, sent as 81 00 A0 0A.
    UINT16 tci = static_cast<UINT16>(Service->Priority << 13 | Service->VlanId);
    frame[length++] = kVlanTpid >> 8;
    frame[length++] = kVlanTpid & 0xFF;
    frame[length++] = static_cast<UINT8>(tci >> 8);
    frame[length++] = static_cast<UINT8>(tci);
  }
  if (TxData->DestinationAddress) {
    frame[length++] = static_cast<UINT8>(TxData->ProtocolType >> 8);
    frame[length++] = static_cast<UINT8>(TxData->ProtocolType);
  }
  for (UINT16 i = 0; i < TxData->FragmentCount; ++i) {
    const UINT8 *bytes = static_cast<const UINT8 *>(TxData->FragmentTable[i].FragmentBuffer);
    UINTN n = TxData->FragmentTable[i].FragmentLength;
    // Passes over the addresses already written, even across fragments. With fragments of 6 and 8
    // bytes, skip goes from 12 to 6 to 0, and only the last 2 bytes are copied, behind any tag.
    UINTN from = skip < n ? skip : n;
    skip -= from;
    // Returning here loses no buffer, since the slot is not yet marked busy.
    if (length + (n - from) > device->RxBufferSize) return EFI_INVALID_PARAMETER;
    CopyMem(frame + length, bytes + from, n - from);
    length += n - from;
  }
  EFI_STATUS status = EFI_NOT_READY;
  for (UINTN tries = 0; tries < kTransmitTries; ++tries) {
    // The header size is 0 because the media header is already in the frame.
    status = snp->Transmit(snp, 0, length, frame, nullptr, nullptr, nullptr);
    if (status != EFI_NOT_READY) break;
    RecycleTransmitBuffers(device);
    gBS->Stall(10);
  }
  // Marked only when the card accepted the frame; otherwise it would not hand the buffer back and
  // the slot would be lost.
  if (!EFI_ERROR(status)) device->TxBusy[slot] = TRUE;
  return status;
}

// Collects the wishes of all configured children and widens them to what the card can do. Must run
// again whenever a child's configuration or groups change.
EFI_STATUS UpdateReceiveFilters(MnpDevice *Device) {
  EFI_SIMPLE_NETWORK_PROTOCOL *snp = Device->Snp;
  UINT32 wanted = 0;
  EFI_MAC_ADDRESS groups[MAX_MCAST_FILTER_CNT];
  UINTN count = 0;
  bool too_many = false;
  for (MnpService &service : ListView<MnpService, &MnpService::Link>(&Device->Services))
    for (MnpInstance &instance : ListView<MnpInstance, &MnpInstance::Link>(&service.Instances)) {
      if (!instance.Configured) continue;
      const EFI_MANAGED_NETWORK_CONFIG_DATA &config = instance.Config;
      if (config.EnableUnicastReceive) wanted |= EFI_SIMPLE_NETWORK_RECEIVE_UNICAST;
      if (config.EnableBroadcastReceive) wanted |= EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST;
      if (config.EnablePromiscuousReceive) wanted |= EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS;
      if (!config.EnableMulticastReceive) continue;
      for (GroupEntry &group : ListView<GroupEntry, &GroupEntry::Link>(&instance.Groups)) {
        bool known = false;
        // Two children in the same group take only one place in the card's list.
        for (UINTN i = 0; i < count; ++i) known = known || CompareMem(groups[i].Addr, group.Address.Addr, 6) == 0;
        if (known) continue;
        if (count == MAX_MCAST_FILTER_CNT) {
          too_many = true;
          continue;
        }
        groups[count++] = group.Address;
      }
    }
  UINT32 mask = snp->Mode->ReceiveFilterMask;
  // A card whose filters cannot be set (U-Boot's) hands over what it receives; the
  // children's own filters still sort it.
  if (mask == 0) return EFI_SUCCESS;
  if (count > snp->Mode->MaxMCastFilterCount) too_many = true;
  if (too_many && (mask & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST)) {
    wanted |= EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST;
    // A wider filter replaces the list, so the count is cleared and the call below resets the
    // card's multicast addresses.
    count = 0;
  } else if (too_many || (count > 0 && !(mask & EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST))) {
    wanted |= EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS;
    count = 0;
  } else if (count > 0) {
    wanted |= EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST;
  }
  // What the card cannot filter finely it receives wholesale; the children's own
  // filters still sort it.
  if ((wanted & ~mask) & (EFI_SIMPLE_NETWORK_RECEIVE_UNICAST | EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST))
    wanted |= EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS;
  // Bits the card does not support are removed, since ReceiveFilters rejects them. The supported
  // bits not wanted are switched off in the same call, so filters of departed children do not
  // linger.
  wanted &= mask;
  return snp->ReceiveFilters(snp, wanted, mask & ~wanted, count == 0 ? TRUE : FALSE, count,
                             count == 0 ? nullptr : groups);
}

}  // namespace mnp
