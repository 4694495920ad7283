// A hosted core with the runtime, one or more cards on the in-process switch, a test
// peer port on the same switch, and the network drivers loaded and connected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/arp.h"
#include "efi/protocol/deferred_procedure_call.h"
#include "efi/protocol/managed_network.h"
#include "efi/protocol/vlan_config.h"
#include "frames.h"
#include "host/core.h"
#include "host/network.h"
#include "host/runtime.h"

namespace nettest {

inline constexpr Mac kOurMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x10};
inline constexpr Mac kPeerMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x20};

// An event whose notifications are counted.
class CountedEvent {
 public:
  explicit CountedEvent(EFI_BOOT_SERVICES *bs);
  ~CountedEvent();
  EFI_EVENT get() const { return event_; }
  int count() const { return count_; }

 private:
  static VOID EFIAPI Notify(EFI_EVENT, VOID *context);
  EFI_BOOT_SERVICES *bs_;
  EFI_EVENT event_ = nullptr;
  int count_ = 0;
};

class NetworkDriversMachine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the machine on a card of its own (or on the link given) and loads the drivers,
  // then the further driver images given.
  void Boot(std::unique_ptr<host::NetworkLink> link = nullptr, const std::vector<std::string> &more_drivers = {});
  EFI_BOOT_SERVICES *bs() { return core_->BootServices(); }
  EFI_HANDLE card() const { return card_->handle(); }
  template <typename T>
  T *Protocol(EFI_HANDLE handle, const EFI_GUID &guid) {
    VOID *interface = nullptr;
    if (bs()->HandleProtocol(handle, const_cast<EFI_GUID *>(&guid), &interface) != EFI_SUCCESS) return nullptr;
    return static_cast<T *>(interface);
  }
  // A child of the service binding on handle; its protocol through *protocol.
  EFI_HANDLE CreateChild(EFI_HANDLE handle, const EFI_GUID &binding);
  EFI_STATUS DestroyChild(EFI_HANDLE handle, const EFI_GUID &binding, EFI_HANDLE child);
  // Advances the virtual clock in 10 ms steps.
  void Run(uint64_t milliseconds);
  // Every frame the peer has seen since the last call.
  std::vector<std::vector<uint8_t>> PeerFrames();
  void PeerSend(const std::vector<uint8_t> &frame);

  std::unique_ptr<host::Core> core_;
  std::unique_ptr<host::Runtime> runtime_;
  std::shared_ptr<host::VirtualSwitch> switch_;
  std::unique_ptr<host::VirtualSwitch::Port> peer_;
  std::unique_ptr<host::NetworkCard> card_;
};

}  // namespace nettest
