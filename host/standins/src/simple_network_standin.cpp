// Stand-in for a network interface card; see the header.
#include "host/simple_network_standin.h"

#include <cstddef>
#include <cstring>

#include "efi/protocol/device_path.h"
#include "host/network.h"

namespace host {

namespace {

// Two 6-byte addresses and the 2-byte type; with the payload limit below, the largest frame
// Transmit takes is 14 + 1500 = 1514 bytes.
constexpr UINT32 kEthernetHeader = 14;
constexpr UINT32 kEthernetPayload = 1500;

// Gives the text that Injected records in the call log. The members without an enumerator cannot
// be made to fail by injection and log their own literal names.
const char *MemberName(SimpleNetworkStandin::Member member) {
  switch (member) {
    case SimpleNetworkStandin::Member::kStart: return "Start";
    case SimpleNetworkStandin::Member::kStop: return "Stop";
    case SimpleNetworkStandin::Member::kInitialize: return "Initialize";
    case SimpleNetworkStandin::Member::kShutdown: return "Shutdown";
    case SimpleNetworkStandin::Member::kReceiveFilters: return "ReceiveFilters";
    case SimpleNetworkStandin::Member::kGetStatus: return "GetStatus";
  }
  return "?";
}

// An event of type EVT_NOTIFY_WAIT must have a notify function. This one does not signal the
// event, so waiting for a packet does not end on its account.
VOID EFIAPI NoNotify(EFI_EVENT, VOID *) {}

}  // namespace

// Fills the protocol table, mode and device path first and installs them last, so whoever finds
// the protocol sees a complete card. status_ keeps the first error.
SimpleNetworkStandin::SimpleNetworkStandin(Core &core, const SimpleNetworkOptions &options)
    : core_(core), options_(options), cable_(options.cable) {
  // The null entry is WaitForPacket, filled in by CreateEvent below. The last entry points at the
  // live mode_, so callers see state changes without another call.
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

  MacAddress mac;
  std::memcpy(mac.data(), options.mac.data(), 6);
  // This assignment replaces the whole mode, so the media fields have to be set after it.
  mode_ = EthernetCardMode(mac, kEthernetPayload);
  mode_.MediaPresentSupported = options.media_detection ? TRUE : FALSE;
  mode_.MediaPresent = cable_ ? TRUE : FALSE;
  device_path_ = CardDevicePath(mac, options.pci_device);

  EFI_BOOT_SERVICES *bs = core_.BootServices();
  status_ = bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, NoNotify, nullptr, &instance_.protocol.WaitForPacket);
  // The error left in status_ tells the destructor that there is nothing to uninstall.
  if (status_ != EFI_SUCCESS) return;
  // Both protocols go on one handle in a single call, which installs either both or neither; the
  // final null ends the list.
  status_ = bs->InstallMultipleProtocolInterfaces(&handle_, &gEfiDevicePathProtocolGuid, device_path_.data(),
                                                  &gEfiSimpleNetworkProtocolGuid, &instance_.protocol, nullptr);
}

SimpleNetworkStandin::~SimpleNetworkStandin() {
  EFI_BOOT_SERVICES *bs = core_.BootServices();
  if (status_ == EFI_SUCCESS)
    bs->UninstallMultipleProtocolInterfaces(handle_, &gEfiDevicePathProtocolGuid, device_path_.data(),
                                            &gEfiSimpleNetworkProtocolGuid, &instance_.protocol, nullptr);
  // Tested apart from status_, because the event exists even when the installation after it
  // failed. It is closed only after the protocol that exposes it has been withdrawn.
  if (instance_.protocol.WaitForPacket) bs->CloseEvent(instance_.protocol.WaitForPacket);
}

SimpleNetworkStandin &SimpleNetworkStandin::From(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  return *reinterpret_cast<Instance *>(reinterpret_cast<char *>(This) - offsetof(Instance, protocol))->owner;
}

// Logs the call, then looks for a queued failure of that member. The first match is used up: with
// two failures queued for Start, the first two calls fail and the third runs normally. *status is
// written only when the result is true.
bool SimpleNetworkStandin::Injected(Member member, EFI_STATUS *status) {
  calls_.push_back(MemberName(member));
  for (auto failure = failures_.begin(); failure != failures_.end(); ++failure) {
    if (failure->member != member) continue;
    *status = failure->status;
    // The erase invalidates the iterator, so the loop must not go on after it.
    failures_.erase(failure);
    return true;
  }
  return false;
}

// The gate for members that need a working card. It tells a stopped card (EFI_NOT_STARTED) from
// one that is started but not yet initialized (EFI_DEVICE_ERROR).
EFI_STATUS SimpleNetworkStandin::RequireInitialized() const {
  if (mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (mode_.State != EfiSimpleNetworkInitialized) return EFI_DEVICE_ERROR;
  return EFI_SUCCESS;
}

// Moves the card from stopped to started. As in the other members that can be made to fail,
// injection comes before the state check, so even refused calls are logged and an injected failure
// changes no state.
EFI_STATUS EFIAPI SimpleNetworkStandin::Start(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  SimpleNetworkStandin &self = From(This);
  EFI_STATUS status;
  if (self.Injected(Member::kStart, &status)) return status;
  if (self.mode_.State != EfiSimpleNetworkStopped) return EFI_ALREADY_STARTED;
  self.mode_.State = EfiSimpleNetworkStarted;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimpleNetworkStandin::Stop(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  SimpleNetworkStandin &self = From(This);
  EFI_STATUS status;
  if (self.Injected(Member::kStop, &status)) return status;
  if (self.mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  // An initialized card has to go through Shutdown before it can be stopped.
  if (self.mode_.State != EfiSimpleNetworkStarted) return EFI_DEVICE_ERROR;
  self.mode_.State = EfiSimpleNetworkStopped;
  return EFI_SUCCESS;
}

// Works only from the started state, so a second call without a Shutdown between them gives
// EFI_DEVICE_ERROR. The extra buffer sizes have no effect here.
EFI_STATUS EFIAPI SimpleNetworkStandin::Initialize(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN ExtraRxBufferSize,
                                                   UINTN ExtraTxBufferSize) {
  SimpleNetworkStandin &self = From(This);
  EFI_STATUS status;
  if (self.Injected(Member::kInitialize, &status)) return status;
  if (self.mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (self.mode_.State != EfiSimpleNetworkStarted) return EFI_DEVICE_ERROR;
  // A freshly initialized card receives nothing until its filters are set again.
  self.mode_.State = EfiSimpleNetworkInitialized;
  self.mode_.ReceiveFilterSetting = 0;
  self.mode_.MCastFilterCount = 0;
  std::memset(self.mode_.MCastFilter, 0, sizeof self.mode_.MCastFilter);
  // The cable is sampled again, so a change since construction shows up here even when
  // refresh_media_on_status is off.
  self.mode_.MediaPresent = self.cable_ ? TRUE : FALSE;
  // Buffers still waiting to be handed back are forgotten; GetStatus will not return them any
  // more.
  self.sent_.clear();
  return EFI_SUCCESS;
}

// Drops the buffers waiting for GetStatus but keeps the state, filters and station address. It
// logs its name directly, so no failure can be injected.
EFI_STATUS EFIAPI SimpleNetworkStandin::Reset(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("Reset");
  EFI_STATUS status = self.RequireInitialized();
  if (status == EFI_SUCCESS) self.sent_.clear();
  return status;
}

EFI_STATUS EFIAPI SimpleNetworkStandin::Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  SimpleNetworkStandin &self = From(This);
  EFI_STATUS status;
  if (self.Injected(Member::kShutdown, &status)) return status;
  status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  // Back to started, not stopped: Initialize may follow at once, without another Start.
  self.mode_.State = EfiSimpleNetworkStarted;
  self.mode_.ReceiveFilterSetting = 0;
  self.mode_.MCastFilterCount = 0;
  self.sent_.clear();
  return EFI_SUCCESS;
}

// Checks all arguments before touching the mode, so a refused call leaves the earlier filters in
// force.
EFI_STATUS EFIAPI SimpleNetworkStandin::ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 Enable,
                                                       UINT32 Disable, BOOLEAN ResetMCastFilter, UINTN MCastFilterCnt,
                                                       EFI_MAC_ADDRESS *MCastFilter) {
  SimpleNetworkStandin &self = From(This);
  EFI_STATUS status;
  if (self.Injected(Member::kReceiveFilters, &status)) return status;
  status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  EFI_SIMPLE_NETWORK_MODE &mode = self.mode_;
  // A bit outside the mask is refused even when it is only to be disabled.
  if ((Enable | Disable) & ~mode.ReceiveFilterMask) return EFI_INVALID_PARAMETER;
  // With ResetMCastFilter set, the count and the list are ignored, so they are not checked either.
  // Otherwise this bound keeps the copy below within MCastFilter.
  if (!ResetMCastFilter && MCastFilterCnt > 0 && (MCastFilterCnt > mode.MaxMCastFilterCount || !MCastFilter))
    return EFI_INVALID_PARAMETER;
  // Disable wins over Enable when both name a bit: setting 0x1 with Enable 0x6 and Disable 0x2
  // gives 0x7 and then 0x5.
  mode.ReceiveFilterSetting = (mode.ReceiveFilterSetting | Enable) & ~Disable;
  if (ResetMCastFilter) {
    mode.MCastFilterCount = 0;
    std::memset(mode.MCastFilter, 0, sizeof mode.MCastFilter);
  } else if (MCastFilterCnt > 0) {
    // A new list replaces the old one instead of adding to it. A count of zero without a reset
    // gets to neither branch and keeps the current list.
    mode.MCastFilterCount = static_cast<UINT32>(MCastFilterCnt);
    std::memcpy(mode.MCastFilter, MCastFilter, MCastFilterCnt * sizeof(EFI_MAC_ADDRESS));
  }
  return EFI_SUCCESS;
}

// Changes only the current address, which Transmit uses when the caller names no source. The
// permanent one is kept, so that Reset can restore it; New is not looked at in that case.
EFI_STATUS EFIAPI SimpleNetworkStandin::StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset,
                                                       EFI_MAC_ADDRESS *New) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("StationAddress");
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (Reset) {
    self.mode_.CurrentAddress = self.mode_.PermanentAddress;
    return EFI_SUCCESS;
  }
  if (!New) return EFI_INVALID_PARAMETER;
  self.mode_.CurrentAddress = *New;
  return EFI_SUCCESS;
}

// Reports a state error first and EFI_UNSUPPORTED on an initialized card; the size and the table
// are left untouched.
EFI_STATUS EFIAPI SimpleNetworkStandin::Statistics(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset,
                                                   UINTN *StatisticsSize, EFI_NETWORK_STATISTICS *StatisticsTable) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("Statistics");
  EFI_STATUS status = self.RequireInitialized();
  return status != EFI_SUCCESS ? status : EFI_UNSUPPORTED;
}

// Maps a multicast IP address to its Ethernet group address by the standard rules, without looking
// at the filters.
EFI_STATUS EFIAPI SimpleNetworkStandin::MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN IPv6,
                                                     EFI_IP_ADDRESS *IP, EFI_MAC_ADDRESS *MAC) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("MCastIpToMac");
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (!IP || !MAC) return EFI_INVALID_PARAMETER;
  // EFI_MAC_ADDRESS is longer than the six bytes written below, so the rest is cleared here. An
  // IPv4 address refused further down therefore leaves MAC all zero.
  std::memset(MAC->Addr, 0, sizeof MAC->Addr);
  if (IPv6) {
    const uint8_t prefix[] = {0x33, 0x33};
    std::memcpy(MAC->Addr, prefix, 2);
    // The last four bytes of the IPv6 address follow the prefix: ff02::1:ff12:3456 becomes
    // 33:33:ff:12:34:56.
    std::memcpy(MAC->Addr + 2, IP->v6.Addr + 12, 4);
    return EFI_SUCCESS;
  }
  // IPv4 multicast addresses have 1110 as their top four bits, so the first byte runs from 224 to
  // 239.
  if ((IP->v4.Addr[0] & 0xF0) != 0xE0) return EFI_INVALID_PARAMETER;
  const uint8_t mac[] = {0x01, 0x00, 0x5E, static_cast<uint8_t>(IP->v4.Addr[1] & 0x7F), IP->v4.Addr[2],
                         IP->v4.Addr[3]};
  std::memcpy(MAC->Addr, mac, sizeof mac);
  return EFI_SUCCESS;
}

// Like Statistics: a state error first, then EFI_UNSUPPORTED, with Buffer neither read nor
// written.
EFI_STATUS EFIAPI SimpleNetworkStandin::NvData(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ReadWrite, UINTN Offset,
                                               UINTN BufferSize, VOID *Buffer) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("NvData");
  EFI_STATUS status = self.RequireInitialized();
  return status != EFI_SUCCESS ? status : EFI_UNSUPPORTED;
}

// Hands transmitted buffers back, one per call and oldest first, and reports whether one was
// waiting.
EFI_STATUS EFIAPI SimpleNetworkStandin::GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 *InterruptStatus,
                                                  VOID **TxBuf) {
  SimpleNetworkStandin &self = From(This);
  EFI_STATUS status;
  if (self.Injected(Member::kGetStatus, &status)) return status;
  // With status_in_any_state set, the call succeeds even on a stopped card.
  if (!self.options_.status_in_any_state) {
    status = self.RequireInitialized();
    if (status != EFI_SUCCESS) return status;
  }
  // Worked out before the pop below, so it covers the buffer returned by this same call. After one
  // Transmit, the first call gives the transmit interrupt and the buffer, the next gives 0 and
  // null.
  if (InterruptStatus) *InterruptStatus = self.sent_.empty() ? 0 : EFI_SIMPLE_NETWORK_TRANSMIT_INTERRUPT;
  if (TxBuf) {
    *TxBuf = nullptr;
    if (!self.sent_.empty()) {
      *TxBuf = self.sent_.front();
      // Only a caller that passes TxBuf takes a buffer off the queue; asking for the interrupt
      // status alone does not clear it.
      self.sent_.pop_front();
    }
  }
  // Without this option a cable change stays hidden from GetStatus callers until the card is
  // initialized again.
  if (self.options_.refresh_media_on_status) self.mode_.MediaPresent = self.cable_ ? TRUE : FALSE;
  return EFI_SUCCESS;
}

// Queues the buffer's pointer, not a copy of the frame; GetStatus later returns that same pointer
// to the caller.
EFI_STATUS EFIAPI SimpleNetworkStandin::Transmit(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN HeaderSize,
                                                 UINTN BufferSize, VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr,
                                                 EFI_MAC_ADDRESS *DestAddr, UINT16 *Protocol) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("Transmit");
  EFI_STATUS status = self.RequireInitialized();
  if (status != EFI_SUCCESS) return status;
  if (!Buffer) return EFI_INVALID_PARAMETER;
  // A HeaderSize of zero means that the caller has already built the Ethernet header; otherwise it
  // is written into the first 14 bytes of Buffer, which BufferSize includes.
  if (HeaderSize != 0) {
    if (HeaderSize != kEthernetHeader || !DestAddr || !Protocol) return EFI_INVALID_PARAMETER;
    if (BufferSize < HeaderSize) return EFI_BUFFER_TOO_SMALL;
    auto *frame = static_cast<uint8_t *>(Buffer);
    std::memcpy(frame, DestAddr->Addr, 6);
    std::memcpy(frame + 6, (SrcAddr ? *SrcAddr : self.mode_.CurrentAddress).Addr, 6);
    // The type goes out high byte first: 0x0800 is stored as 08 00.
    frame[12] = static_cast<uint8_t>(*Protocol >> 8);
    frame[13] = static_cast<uint8_t>(*Protocol);
  }
  if (BufferSize > kEthernetHeader + kEthernetPayload) return EFI_INVALID_PARAMETER;
  // Nothing is attached: the frame goes nowhere, and the buffer is handed back.
  self.sent_.push_back(Buffer);
  return EFI_SUCCESS;
}

// No frame ever arrives, so an initialized card answers EFI_NOT_READY, the usual sign of an empty
// receive queue, and leaves the outputs untouched.
EFI_STATUS EFIAPI SimpleNetworkStandin::Receive(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN *HeaderSize,
                                                UINTN *BufferSize, VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr,
                                                EFI_MAC_ADDRESS *DestAddr, UINT16 *Protocol) {
  SimpleNetworkStandin &self = From(This);
  self.calls_.push_back("Receive");
  EFI_STATUS status = self.RequireInitialized();
  return status != EFI_SUCCESS ? status : EFI_NOT_READY;
}

}  // namespace host
