// Stand-in: a network interface card with the Simple Network protocol, for the code
// that probes media and reads MAC addresses. The card is connected to nothing: it
// accepts and drops every frame it is given and never receives one. It keeps the
// protocol's state machine (stopped, started, initialized) and refuses each member in
// the states the protocol does, resets its receive filters when initialized, and
// reports media as a cable would. Its handle carries
// PciRoot(0x0)/Pci(device,0x0)/MAC(address,0x1).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "efi/protocol/simple_network.h"
#include "host/core.h"

namespace host {

struct SimpleNetworkOptions {
  std::array<uint8_t, 6> mac = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
  uint8_t pci_device = 2;
  bool media_detection = true;  // MediaPresentSupported
  bool cable = true;            // whether a cable is plugged in at the start
  // A card that updates MediaPresent only when initialized, not on GetStatus, so that a
  // report can be stale.
  bool refresh_media_on_status = true;
  // A card that answers GetStatus while stopped or only started, as some drivers do
  // (the protocol refuses it there).
  bool status_in_any_state = false;
};

class SimpleNetworkStandin {
 public:
  enum class Member { kStart, kStop, kInitialize, kShutdown, kReceiveFilters, kGetStatus };

  // Installs the protocol and the device path on a new handle.
  SimpleNetworkStandin(Core &core, const SimpleNetworkOptions &options = {});
  ~SimpleNetworkStandin();
  SimpleNetworkStandin(const SimpleNetworkStandin &) = delete;
  SimpleNetworkStandin &operator=(const SimpleNetworkStandin &) = delete;

  EFI_STATUS status() const { return status_; }  // of the installation
  EFI_HANDLE handle() const { return handle_; }
  EFI_SIMPLE_NETWORK_PROTOCOL *protocol() { return &instance_.protocol; }
  const EFI_SIMPLE_NETWORK_MODE &mode() const { return mode_; }
  // The device path on the handle (its bytes, end node included).
  const std::vector<uint8_t> &device_path() const { return device_path_; }

  // Plugs or unplugs the cable; MediaPresent follows when the card next looks.
  void SetCable(bool plugged) { cable_ = plugged; }
  // The next call of Member fails with Status and changes nothing.
  void FailNext(Member member, EFI_STATUS status) { failures_.push_back({member, status}); }
  // The members called so far, by name ("Start", "GetStatus", ...), in order.
  const std::vector<std::string> &calls() const { return calls_; }

 private:
  struct Instance {
    EFI_SIMPLE_NETWORK_PROTOCOL protocol;
    SimpleNetworkStandin *owner;
  };
  struct Failure {
    Member member;
    EFI_STATUS status;
  };

  static SimpleNetworkStandin &From(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  // Records the call; true (and *status) when an injected failure answers it.
  bool Injected(Member member, EFI_STATUS *status);
  EFI_STATUS RequireInitialized() const;

  static EFI_STATUS EFIAPI Start(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  static EFI_STATUS EFIAPI Stop(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  static EFI_STATUS EFIAPI Initialize(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN ExtraRxBufferSize,
                                      UINTN ExtraTxBufferSize);
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  static EFI_STATUS EFIAPI ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 Enable, UINT32 Disable,
                                          BOOLEAN ResetMCastFilter, UINTN MCastFilterCnt,
                                          EFI_MAC_ADDRESS *MCastFilter);
  static EFI_STATUS EFIAPI StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset, EFI_MAC_ADDRESS *New);
  static EFI_STATUS EFIAPI Statistics(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset, UINTN *StatisticsSize,
                                      EFI_NETWORK_STATISTICS *StatisticsTable);
  static EFI_STATUS EFIAPI MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN IPv6, EFI_IP_ADDRESS *IP,
                                        EFI_MAC_ADDRESS *MAC);
  static EFI_STATUS EFIAPI NvData(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ReadWrite, UINTN Offset,
                                  UINTN BufferSize, VOID *Buffer);
  static EFI_STATUS EFIAPI GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 *InterruptStatus, VOID **TxBuf);
  static EFI_STATUS EFIAPI Transmit(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN HeaderSize, UINTN BufferSize,
                                    VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr,
                                    UINT16 *Protocol);
  static EFI_STATUS EFIAPI Receive(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN *HeaderSize, UINTN *BufferSize,
                                   VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr,
                                   UINT16 *Protocol);

  Core &core_;
  SimpleNetworkOptions options_;
  Instance instance_;
  EFI_SIMPLE_NETWORK_MODE mode_{};
  std::vector<uint8_t> device_path_;
  bool cable_;
  std::deque<Failure> failures_;
  std::deque<VOID *> sent_;  // transmitted buffers not yet handed back by GetStatus
  std::vector<std::string> calls_;
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS status_;
};

}  // namespace host
