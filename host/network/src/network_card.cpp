// Simple Network over a link; see host/network.h.
#include <cstddef>
#include <cstring>

#include "efi/protocol/device_path.h"
#include "host/network.h"

namespace host {

namespace {

constexpr UINT32 kHeader = 14;
constexpr UINT32 kVlanTag = 4;
constexpr UINT32 kMinimumFrame = 60;  // without FCS; shorter frames are padded as hardware does
constexpr UINT64 kUnsupported = ~0ULL;

// The lowest bit of the first byte marks a group address. Broadcast has it set too, so callers
// that tell the two apart test IsBroadcast first.
bool IsMulticast(const uint8_t *mac) { return (mac[0] & 1) != 0; }
bool IsBroadcast(const uint8_t *mac) {
  static const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return std::memcmp(mac, kBroadcast, 6) == 0;
}

}  // namespace

// Fills in the protocol table and mode before publishing them, since a client may use the
// interface as soon as it is installed. The outcome is left in status_, because a constructor
// cannot return it.
NetworkCard::NetworkCard(Core &core, std::unique_ptr<NetworkLink> link, const NetworkCardOptions &options)
    : core_(core), link_(std::move(link)) {
  // The order follows the members of the protocol structure. The nullptr is WaitForPacket, which
  // CreateEvent fills in below, and &mode_ lets clients read the live mode.
  instance_.protocol = {EFI_SIMPLE_NETWORK_PROTOCOL_REVISION,
                        Start,
                        Stop,
                        Initialize,
                        Reset,
                        Shutdown,
                        ReceiveFilters,
                        StationAddress,
                        Statistics,
                        MCastIpToMac,
                        NvData,
                        GetStatus,
                        Transmit,
                        Receive,
                        nullptr,
                        &mode_};
  instance_.owner = this;

  mode_ = EthernetCardMode(options.mac, options.mtu);
  mode_.MediaPresent = link_->Carrier() ? TRUE : FALSE;
  device_path_ = CardDevicePath(options.mac, options.pci_device);

  EFI_BOOT_SERVICES *bs = core_.BootServices();
  status_ = bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForPacketNotify, this,
                            &instance_.protocol.WaitForPacket);
  if (status_ != EFI_SUCCESS) return;
  // handle_ is null here, so a new handle is created. The protocol database keeps the pointers it
  // is given, so device_path_ must not be resized or reassigned while the interfaces are
  // installed.
  status_ = bs->InstallMultipleProtocolInterfaces(&handle_, &gEfiDevicePathProtocolGuid, device_path_.data(),
                                                  &gEfiSimpleNetworkProtocolGuid, &instance_.protocol, nullptr);
  // Lets the core collect waiting frames even when the client makes no call on the card.
  poll_hook_ = core_.AddPollHook([this] { PollLink(); });
}

NetworkCard::~NetworkCard() {
  // The hook captures this, so it is removed before anything it uses goes away. The interfaces are
  // withdrawn next, and the event they expose is closed last.
  if (poll_hook_ >= 0) core_.RemovePollHook(poll_hook_);
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  if (status_ == EFI_SUCCESS)
    bs->UninstallMultipleProtocolInterfaces(handle_, &gEfiDevicePathProtocolGuid, device_path_.data(),
                                            &gEfiSimpleNetworkProtocolGuid, &instance_.protocol, nullptr);
  if (instance_.protocol.WaitForPacket) bs->CloseEvent(instance_.protocol.WaitForPacket);
}

NetworkCard &NetworkCard::From(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  // Steps back from the protocol member to the Instance around it, whose owner is the card. This
  // must therefore point at the protocol inside an Instance, not at a copy of the table.
  return *reinterpret_cast<Instance *>(reinterpret_cast<char *>(This) - offsetof(Instance, protocol))->owner;
}

// The gate for calls that need a running card: a stopped card gives EFI_NOT_STARTED, and one
// started but not yet initialized gives EFI_DEVICE_ERROR.
EFI_STATUS NetworkCard::RequireInitialized() const {
  if (mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (mode_.State != EfiSimpleNetworkInitialized) return EFI_DEVICE_ERROR;
  return EFI_SUCCESS;
}

void NetworkCard::RefreshMedia() { mode_.MediaPresent = link_->Carrier() ? TRUE : FALSE; }

// Decides by destination address whether the enabled filters let a frame in. It reads the first 6
// bytes unchecked, so PollLink rejects short frames before calling it.
bool NetworkCard::Accepts(const std::vector<uint8_t> &frame) const {
  const UINT32 filters = mode_.ReceiveFilterSetting;
  if (filters & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS) return true;
  const uint8_t *destination = frame.data();
  // Broadcast is settled before multicast, as its group bit would otherwise send it through the
  // multicast list.
  if (IsBroadcast(destination)) return (filters & EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST) != 0;
  if (IsMulticast(destination)) {
    if (filters & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST) return true;
    if (!(filters & EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST)) return false;
    // With plain multicast enabled, a group gets through if it is on the list; an empty list lets
    // none in.
    for (UINT32 i = 0; i < mode_.MCastFilterCount; ++i)
      if (std::memcmp(mode_.MCastFilter[i].Addr, destination, 6) == 0) return true;
    return false;
  }
  return (filters & EFI_SIMPLE_NETWORK_RECEIVE_UNICAST) && std::memcmp(destination, mode_.CurrentAddress.Addr, 6) == 0;
}

// Empties the link on each call, so frames the card refuses do not pile up there. Each frame is
// checked for size, then against the filters, then for room in the queue, and the first check that
// fails decides whether and where it is counted.
void NetworkCard::PollLink() {
  std::vector<uint8_t> frame;
  while (link_->Receive(&frame)) {
    // A card that is not initialized does not listen: the frame passes it by.
    if (mode_.State != EfiSimpleNetworkInitialized) continue;
    ++stats_.RxTotalFrames;
    if (frame.size() < kHeader) {
      ++stats_.RxUndersizeFrames;
      continue;
    }
    // 0x8100 in the type field marks a VLAN tag, which adds 4 bytes. With a MaxPacketSize of 1500
    // the limit is 1514 bytes untagged and 1518 tagged.
    const bool tagged = frame[12] == 0x81 && frame[13] == 0x00;
    if (frame.size() > kHeader + mode_.MaxPacketSize + (tagged ? kVlanTag : 0)) {
      ++stats_.RxOversizeFrames;
      continue;
    }
    // A filtered frame appears in RxTotalFrames and in no other counter.
    if (!Accepts(frame)) continue;
    // When the queue is full the newest frame is dropped, and those already waiting keep their
    // order.
    if (received_.size() >= kReceiveQueue) {
      ++stats_.RxDroppedFrames;
      continue;
    }
    ++stats_.RxGoodFrames;
    stats_.RxTotalBytes += frame.size();
    if (IsBroadcast(frame.data()))
      ++stats_.RxBroadcastFrames;
    else if (IsMulticast(frame.data()))
      ++stats_.RxMulticastFrames;
    else
      ++stats_.RxUnicastFrames;
    received_.push_back(std::move(frame));
    interrupts_ |= EFI_SIMPLE_NETWORK_RECEIVE_INTERRUPT;
  }
}

// Runs when someone waits on or checks WaitForPacket. It leaves the frame queued, so the event is
// signalled again on later checks until Receive takes the frame.
VOID EFIAPI NetworkCard::WaitForPacketNotify(EFI_EVENT Event, VOID *Context) {
  auto *self = static_cast<NetworkCard *>(Context);
  self->PollLink();
  if (!self->received_.empty()) self->core_.BootServices()->SignalEvent(Event);
}

// First step of the life cycle: Stopped to Started by Start, then to Initialized by Initialize.
// Shutdown and Stop lead back one step each.
EFI_STATUS EFIAPI NetworkCard::Start(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  if (self.mode_.State != EfiSimpleNetworkStopped) return EFI_ALREADY_STARTED;
  self.mode_.State = EfiSimpleNetworkStarted;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Stop(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  if (self.mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  // An initialized card must go through Shutdown first, which is what clears its queues and
  // filters.
  if (self.mode_.State != EfiSimpleNetworkStarted) return EFI_DEVICE_ERROR;
  self.mode_.State = EfiSimpleNetworkStopped;
  return EFI_SUCCESS;
}

// Begins a receive session with no filters enabled, so nothing is accepted until ReceiveFilters is
// called. Station address and statistics carry over, and the extra buffer sizes are not used.
EFI_STATUS EFIAPI NetworkCard::Initialize(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN ExtraRxBufferSize,
                                          UINTN ExtraTxBufferSize) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  if (self.mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (self.mode_.State != EfiSimpleNetworkStarted) return EFI_DEVICE_ERROR;
  // Frames that arrived before now were never meant for this card's receiver.
  std::vector<uint8_t> stale;
  while (self.link_->Receive(&stale)) {
  }
  self.mode_.State = EfiSimpleNetworkInitialized;
  self.mode_.ReceiveFilterSetting = 0;
  self.mode_.MCastFilterCount = 0;
  std::memset(self.mode_.MCastFilter, 0, sizeof self.mode_.MCastFilter);
  self.RefreshMedia();
  self.received_.clear();
  self.sent_.clear();
  self.interrupts_ = 0;
  return EFI_SUCCESS;
}

// Keeps the card initialized. Buffers still waiting in sent_ are forgotten, so GetStatus will not
// hand them back afterwards.
EFI_STATUS EFIAPI NetworkCard::Reset(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  // Filters, station address and statistics stay; queues and interrupts go.
  self.received_.clear();
  self.sent_.clear();
  self.interrupts_ = 0;
  self.RefreshMedia();
  return EFI_SUCCESS;
}

// Returns to Started, from which either Stop or a new Initialize is accepted. The station address
// and statistics are left alone.
EFI_STATUS EFIAPI NetworkCard::Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  self.mode_.State = EfiSimpleNetworkStarted;
  self.mode_.ReceiveFilterSetting = 0;
  self.mode_.MCastFilterCount = 0;
  std::memset(self.mode_.MCastFilter, 0, sizeof self.mode_.MCastFilter);
  self.received_.clear();
  self.sent_.clear();
  self.interrupts_ = 0;
  return EFI_SUCCESS;
}

// Checks all arguments before changing anything, so a refused call leaves the filters as they
// were.
EFI_STATUS EFIAPI NetworkCard::ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 Enable, UINT32 Disable,
                                              BOOLEAN ResetMCastFilter, UINTN MCastFilterCnt,
                                              EFI_MAC_ADDRESS *MCastFilter) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  EFI_SIMPLE_NETWORK_MODE &mode = self.mode_;
  if ((Enable | Disable) & ~mode.ReceiveFilterMask) return EFI_INVALID_PARAMETER;
  if (!ResetMCastFilter) {
    if (MCastFilterCnt > mode.MaxMCastFilterCount) return EFI_INVALID_PARAMETER;
    if (MCastFilterCnt > 0 && !MCastFilter) return EFI_INVALID_PARAMETER;
    // The whole list is checked before any of it is copied, so one non-group address rejects the
    // call.
    for (UINTN i = 0; i < MCastFilterCnt; ++i)
      if (!IsMulticast(MCastFilter[i].Addr)) return EFI_INVALID_PARAMETER;
  }
  // Disable is applied last and wins when a bit is in both masks: setting 1, Enable 6 and Disable
  // 2 give 5.
  mode.ReceiveFilterSetting = (mode.ReceiveFilterSetting | Enable) & ~Disable;
  // Disabling multicast also empties the list. Otherwise a new list replaces the old one entirely,
  // and a count of zero without a reset keeps it.
  if (ResetMCastFilter || (Disable & EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST)) {
    mode.MCastFilterCount = 0;
    std::memset(mode.MCastFilter, 0, sizeof mode.MCastFilter);
  } else if (MCastFilterCnt > 0) {
    std::memset(mode.MCastFilter, 0, sizeof mode.MCastFilter);
    mode.MCastFilterCount = static_cast<UINT32>(MCastFilterCnt);
    for (UINTN i = 0; i < MCastFilterCnt; ++i) std::memcpy(mode.MCastFilter[i].Addr, MCastFilter[i].Addr, 6);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset,
                                              EFI_MAC_ADDRESS *New) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (Reset) {
    self.mode_.CurrentAddress = self.mode_.PermanentAddress;
    return EFI_SUCCESS;
  }
  // A station address must name a single card, so group addresses and broadcast are refused.
  if (!New || IsMulticast(New->Addr)) return EFI_INVALID_PARAMETER;
  // Clears the whole field first, so that nothing of an earlier address remains behind the 6
  // bytes.
  std::memset(self.mode_.CurrentAddress.Addr, 0, sizeof self.mode_.CurrentAddress.Addr);
  std::memcpy(self.mode_.CurrentAddress.Addr, New->Addr, 6);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Statistics(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset, UINTN *StatisticsSize,
                                          EFI_NETWORK_STATISTICS *StatisticsTable) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  // A table needs a size to go with it. With neither pointer the call makes sense only as a reset.
  if (!StatisticsSize && StatisticsTable) return EFI_INVALID_PARAMETER;
  if (!StatisticsSize && !Reset) return EFI_INVALID_PARAMETER;
  status = EFI_SUCCESS;
  if (StatisticsSize) {
    // Works on a copy, so the all-ones markers never enter the running counters.
    EFI_NETWORK_STATISTICS table = self.stats_;
    // What a virtual wire cannot have is zero; what this card does not count reads all ones.
    table.RxDuplicatedFrames = kUnsupported;
    table.RxDecryptErrorFrames = kUnsupported;
    table.TxRetryFrames = kUnsupported;
    UINTN size = *StatisticsSize;
    // A short buffer gets as much of the table as fits, and the size is then set to the full
    // length. Passing size 0 and no table is thus a way to ask for the length.
    if (size < sizeof table) status = EFI_BUFFER_TOO_SMALL;
    if (StatisticsTable) std::memcpy(StatisticsTable, &table, size < sizeof table ? size : sizeof table);
    *StatisticsSize = sizeof table;
  }
  if (Reset) self.stats_ = EFI_NETWORK_STATISTICS{};
  return status;
}

EFI_STATUS EFIAPI NetworkCard::MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN IPv6, EFI_IP_ADDRESS *IP,
                                            EFI_MAC_ADDRESS *MAC) {
  if (!This || !IP || !MAC) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (IPv6) {
    // IPv6 multicast addresses begin with 0xFF.
    if (IP->v6.Addr[0] != 0xFF) return EFI_INVALID_PARAMETER;
    std::memset(MAC->Addr, 0, sizeof MAC->Addr);
    MAC->Addr[0] = 0x33;
    MAC->Addr[1] = 0x33;
    // The last four address bytes follow 33:33, so ff02::1:ff00:1234 becomes 33:33:FF:00:12:34.
    std::memcpy(MAC->Addr + 2, IP->v6.Addr + 12, 4);
    return EFI_SUCCESS;
  }
  if ((IP->v4.Addr[0] & 0xF0) != 0xE0) return EFI_INVALID_PARAMETER;
  std::memset(MAC->Addr, 0, sizeof MAC->Addr);
  const uint8_t mac[] = {0x01, 0x00, 0x5E, static_cast<uint8_t>(IP->v4.Addr[1] & 0x7F), IP->v4.Addr[2],
                         IP->v4.Addr[3]};
  std::memcpy(MAC->Addr, mac, sizeof mac);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::NvData(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ReadWrite, UINTN Offset,
                                      UINTN BufferSize, VOID *Buffer) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  // The card has no non-volatile storage (NvRamSize 0).
  return status != EFI_SUCCESS ? status : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI NetworkCard::GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 *InterruptStatus, VOID **TxBuf) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  // Polls before reading the bits, so a frame that has just arrived is already reported by this
  // call.
  self.PollLink();
  self.RefreshMedia();
  // Reading the interrupt bits clears them; a caller that passes null leaves them pending.
  if (InterruptStatus) {
    *InterruptStatus = self.interrupts_;
    self.interrupts_ = 0;
  }
  // Hands back one buffer per call, oldest first, and null when none is waiting. A caller with
  // several sent buffers has to call repeatedly.
  if (TxBuf) {
    *TxBuf = nullptr;
    if (!self.sent_.empty()) {
      *TxBuf = self.sent_.front();
      self.sent_.pop_front();
    }
  }
  return EFI_SUCCESS;
}

// Sends the frame before returning, yet the caller's buffer counts as in use until GetStatus
// returns its pointer. Calls refused with an error put nothing in sent_.
EFI_STATUS EFIAPI NetworkCard::Transmit(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN HeaderSize, UINTN BufferSize,
                                        VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr,
                                        UINT16 *Protocol) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (!Buffer) return EFI_INVALID_PARAMETER;
  // A HeaderSize of 0 means the caller has already written the Ethernet header. Otherwise it must
  // be exactly 14, and the destination and protocol are required.
  if (HeaderSize != 0) {
    if (HeaderSize != self.mode_.MediaHeaderSize || !DestAddr || !Protocol) return EFI_INVALID_PARAMETER;
  }
  // Also guards the header writes and the type check below, which touch the first 14 bytes.
  if (BufferSize < self.mode_.MediaHeaderSize) return EFI_BUFFER_TOO_SMALL;
  auto *frame = static_cast<uint8_t *>(Buffer);
  if (HeaderSize != 0) {
    std::memcpy(frame, DestAddr->Addr, 6);
    // A null SrcAddr stands for the card's current station address.
    std::memcpy(frame + 6, (SrcAddr ? *SrcAddr : self.mode_.CurrentAddress).Addr, 6);
    // The type goes out high byte first: 0x0800 is written as 08 00.
    frame[12] = static_cast<uint8_t>(*Protocol >> 8);
    frame[13] = static_cast<uint8_t>(*Protocol);
  }
  // Read after the header is filled in, so a tag is recognised whether the caller or this method
  // wrote it.
  const bool tagged = frame[12] == 0x81 && frame[13] == 0x00;
  if (BufferSize > kHeader + self.mode_.MaxPacketSize + (tagged ? kVlanTag : 0)) return EFI_INVALID_PARAMETER;
  // The caller must take buffers back through GetStatus before the ring fills.
  if (self.sent_.size() >= kTransmitRing) return EFI_NOT_READY;
  ++self.stats_.TxTotalFrames;
  bool sent;
  // Padding goes into a local copy, because the caller's buffer may end at BufferSize. A 42-byte
  // ARP frame leaves as 60 bytes, with 18 zeros behind it.
  if (BufferSize < kMinimumFrame) {
    uint8_t padded[kMinimumFrame] = {};
    std::memcpy(padded, frame, BufferSize);
    sent = self.link_->Carrier() && self.link_->Send(padded, sizeof padded);
  } else {
    sent = self.link_->Carrier() && self.link_->Send(frame, BufferSize);
  }
  if (sent) {
    ++self.stats_.TxGoodFrames;
    // Counts the caller's length, not the padding.
    self.stats_.TxTotalBytes += BufferSize;
    if (IsBroadcast(frame))
      ++self.stats_.TxBroadcastFrames;
    else if (IsMulticast(frame))
      ++self.stats_.TxMulticastFrames;
    else
      ++self.stats_.TxUnicastFrames;
  } else {
    ++self.stats_.TxDroppedFrames;
  }
  // Without a cable the frame is lost, and the buffer still comes back.
  self.sent_.push_back(Buffer);
  // Set for dropped frames too, since their buffers are also ready to be collected.
  self.interrupts_ |= EFI_SIMPLE_NETWORK_TRANSMIT_INTERRUPT;
  return EFI_SUCCESS;
}

// Copies out the oldest queued frame whole, header included. The optional outputs repeat parts of
// that header.
EFI_STATUS EFIAPI NetworkCard::Receive(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN *HeaderSize, UINTN *BufferSize,
                                       VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr,
                                       UINT16 *Protocol) {
  if (!This) return EFI_INVALID_PARAMETER;
  NetworkCard &self = From(This);
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (!BufferSize || !Buffer) return EFI_INVALID_PARAMETER;
  self.PollLink();
  if (self.received_.empty()) return EFI_NOT_READY;
  const std::vector<uint8_t> &frame = self.received_.front();
  // The frame stays queued and the needed size is returned, so the caller can retry with a larger
  // buffer and get the same frame.
  if (*BufferSize < frame.size()) {
    *BufferSize = frame.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *BufferSize = frame.size();
  std::memcpy(Buffer, frame.data(), frame.size());
  if (HeaderSize) *HeaderSize = kHeader;
  if (DestAddr) {
    // The EFI address is longer than 6 bytes, so the rest is zeroed rather than left as the caller
    // had it.
    std::memset(DestAddr->Addr, 0, sizeof DestAddr->Addr);
    std::memcpy(DestAddr->Addr, frame.data(), 6);
  }
  if (SrcAddr) {
    std::memset(SrcAddr->Addr, 0, sizeof SrcAddr->Addr);
    std::memcpy(SrcAddr->Addr, frame.data() + 6, 6);
  }
  // Joins the two type bytes in host order, so 08 00 reads as 0x0800. For a tagged frame this is
  // the tag type 0x8100.
  if (Protocol) *Protocol = static_cast<UINT16>(frame[12] << 8 | frame[13]);
  // Removed last, because frame refers to the front of the queue.
  self.received_.pop_front();
  return EFI_SUCCESS;
}

}  // namespace host
