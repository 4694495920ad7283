// Network cards of the hosted machine: Simple Network over a link to the outside. Two
// kinds of link: a TAP device inside a network namespace (the Linux kernel there is the
// peer), and a port of an in-process virtual switch that joins several cards and test
// peers without root.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/simple_network.h"
#include "host/core.h"

namespace host {

using MacAddress = std::array<uint8_t, 6>;

// Where a card's frames go and come from: whole Ethernet frames without FCS.
class NetworkLink {
 public:
  virtual ~NetworkLink() = default;
  // False when the frame could not be handed on (it is lost, as on a wire).
  virtual bool Send(const uint8_t *frame, size_t length) = 0;
  // One waiting frame, if any; never blocks.
  virtual bool Receive(std::vector<uint8_t> *frame) = 0;
  // Whether a cable is plugged in.
  virtual bool Carrier() const = 0;
};

// An unmanaged switch inside the process that repeats every frame to every other port,
// as a hub does, so that a card in promiscuous mode sees the others' unicast traffic.
// Frames wait in each port's queue (at most kPortQueue; more are dropped) until read.
class VirtualSwitch {
 public:
  static constexpr size_t kPortQueue = 4096;
  class Port : public NetworkLink {
   public:
    ~Port() override;
    bool Send(const uint8_t *frame, size_t length) override;
    bool Receive(std::vector<uint8_t> *frame) override;
    bool Carrier() const override { return plugged_; }
    // Unplugs or plugs the port's cable: an unplugged port neither sends nor receives.
    void SetCable(bool plugged) { plugged_ = plugged; }
    size_t Waiting() const { return queue_.size(); }
    uint64_t dropped() const { return dropped_; }

   private:
    friend class VirtualSwitch;
    explicit Port(std::shared_ptr<VirtualSwitch> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<VirtualSwitch> owner_;
    std::deque<std::vector<uint8_t>> queue_;
    bool plugged_ = true;
    uint64_t dropped_ = 0;
  };

  static std::shared_ptr<VirtualSwitch> Create();
  // A new port; the switch lives as long as any of its ports.
  std::unique_ptr<Port> Connect();

 private:
  VirtualSwitch() = default;
  std::weak_ptr<VirtualSwitch> self_;
  std::vector<Port *> ports_;
};

// A TAP device that already exists inside a network namespace. The calling thread
// enters the namespace only to open it, so that the device is never looked up (or
// silently created) in the root namespace. Null with *error when it cannot be opened.
std::unique_ptr<NetworkLink> OpenTapInNamespace(const std::string &netns, const std::string &device,
                                                std::string *error);

// The device path of a card, PciRoot(0x0)/Pci(pci_device,0x0)/MAC(mac,0x1), end node
// included; and the Simple Network mode of a stopped Ethernet card.
std::vector<uint8_t> CardDevicePath(const MacAddress &mac, uint8_t pci_device);
EFI_SIMPLE_NETWORK_MODE EthernetCardMode(const MacAddress &mac, uint32_t mtu);

struct NetworkCardOptions {
  MacAddress mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x10};
  uint32_t mtu = 1500;     // MaxPacketSize: the largest payload behind the 14-byte header
  uint8_t pci_device = 2;  // PciRoot(0x0)/Pci(pci_device,0x0)/MAC(mac,0x1)
};

// One network interface card: Simple Network and its device path on a new handle.
class NetworkCard {
 public:
  static constexpr size_t kReceiveQueue = 64;   // frames the card holds before dropping
  static constexpr size_t kTransmitRing = 32;   // sent buffers not yet handed back

  NetworkCard(Core &core, std::unique_ptr<NetworkLink> link, const NetworkCardOptions &options = {});
  ~NetworkCard();
  NetworkCard(const NetworkCard &) = delete;
  NetworkCard &operator=(const NetworkCard &) = delete;

  EFI_STATUS status() const { return status_; }  // of the installation
  EFI_HANDLE handle() const { return handle_; }
  EFI_SIMPLE_NETWORK_PROTOCOL *protocol() { return &instance_.protocol; }
  const EFI_SIMPLE_NETWORK_MODE &mode() const { return mode_; }
  const std::vector<uint8_t> &device_path() const { return device_path_; }
  NetworkLink &link() { return *link_; }

  struct Instance {
    EFI_SIMPLE_NETWORK_PROTOCOL protocol;
    NetworkCard *owner;
  };

 private:
  static NetworkCard &From(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  EFI_STATUS RequireInitialized() const;
  // Moves frames from the link into the receive queue, through the filters.
  void PollLink();
  bool Accepts(const std::vector<uint8_t> &frame) const;
  void RefreshMedia();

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
  static VOID EFIAPI WaitForPacketNotify(EFI_EVENT Event, VOID *Context);

  Core &core_;
  std::unique_ptr<NetworkLink> link_;
  Instance instance_;
  EFI_SIMPLE_NETWORK_MODE mode_{};
  EFI_NETWORK_STATISTICS stats_{};
  std::vector<uint8_t> device_path_;
  std::deque<std::vector<uint8_t>> received_;
  std::deque<VOID *> sent_;  // transmitted buffers not yet handed back by GetStatus
  UINT32 interrupts_ = 0;
  int poll_hook_ = -1;
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS status_ = EFI_NOT_STARTED;
};

}  // namespace host
