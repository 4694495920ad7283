// Managed Network over a hosted card: binding, children with their own filters,
// transmit, receive with recycling, cancel and the members before Configure.
#include <cstring>

#include "efi/protocol/device_path.h"
#include "network_drivers_machine.h"

namespace nettest {
namespace {

// The low bit of the first octet marks a group address; 01:00:5E is the prefix for IPv4 multicast.
constexpr Mac kGroup = {0x01, 0x00, 0x5E, 0x01, 0x02, 0x03};
// A unicast address that is neither the card's nor the peer's, so only promiscuous reception can
// deliver a frame sent to it.
constexpr Mac kStranger = {0x02, 0x00, 0x00, 0x00, 0x00, 0x30};

// A type of 0 leaves the protocol filter open to every EtherType. Fields not set here stay zero,
// which keeps background polling enabled.
EFI_MANAGED_NETWORK_CONFIG_DATA Config(uint16_t type, bool unicast, bool multicast, bool broadcast,
                                       bool promiscuous) {
  EFI_MANAGED_NETWORK_CONFIG_DATA config{};
  config.ReceivedQueueTimeoutValue = 5000000;  // 5 s
  config.ProtocolTypeFilter = type;
  config.EnableUnicastReceive = unicast;
  config.EnableMulticastReceive = multicast;
  config.EnableBroadcastReceive = broadcast;
  config.EnablePromiscuousReceive = promiscuous;
  config.FlushQueuesOnReset = TRUE;
  return config;
}

EFI_MAC_ADDRESS Efi(const Mac &mac) {
  // The UEFI address type is longer than an Ethernet address, so the bytes after the first six are
  // zeroed.
  EFI_MAC_ADDRESS out{};
  std::memcpy(out.Addr, mac.data(), 6);
  return out;
}

// A child and a receive token that is queued again after each frame.
struct Child {
  EFI_HANDLE handle = nullptr;
  EFI_MANAGED_NETWORK_PROTOCOL *mnp = nullptr;
  // Held by pointer because it can only be made once boot services exist, and because its address
  // is the notification context and must not change.
  std::unique_ptr<CountedEvent> event;
  // Status doubles as the record of whether the token is queued: tests set EFI_NOT_READY just
  // before Receive. A fresh token is zero, which reads as success without data, so neither Collect
  // nor the destructor acts on it.
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN token{};
  std::vector<std::vector<uint8_t>> frames;

  // A token still queued when the test ends would be written by the driver's tear-down
  // after this record is gone.
  ~Child() {
    // The destructor body runs before the members are destroyed, so the event still exists when
    // Cancel signals it. An aborted or completed token is skipped, which also avoids calling
    // through mnp after the child itself was destroyed.
    if (mnp && token.Status == EFI_NOT_READY) mnp->Cancel(mnp, &token);
  }

  // Takes a completed frame (recycling it) and queues the token again.
  void Collect(EFI_BOOT_SERVICES *bs) {
    if (token.Status == EFI_SUCCESS && token.Packet.RxData) {
      EFI_MANAGED_NETWORK_RECEIVE_DATA *data = token.Packet.RxData;
      // MediaHeader points at the start of the frame and PacketLength counts header and payload,
      // so the copy holds the complete frame. It must be made before the recycle event gives the
      // buffer back to the driver.
      auto *bytes = static_cast<uint8_t *>(data->MediaHeader);
      frames.emplace_back(bytes, bytes + data->PacketLength);
      bs->SignalEvent(data->RecycleEvent);
      // Both fields are reset before Receive, not after: with a frame already waiting, Receive
      // completes the token at once, and a later reset would wipe out that result.
      token.Packet.RxData = nullptr;
      token.Status = EFI_NOT_READY;
      ASSERT_EQ(mnp->Receive(mnp, &token), EFI_SUCCESS);
    }
  }
};

class ManagedNetworkTest : public NetworkDriversMachine {
 protected:
  void SetUp() override {
    NetworkDriversMachine::SetUp();
    Boot();
  }
  // Only prepares the child. It stays unconfigured, so a test can check the state before Configure
  // or choose its own settings.
  void MakeChild(Child *child) {
    child->handle = CreateChild(card(), gEfiManagedNetworkServiceBindingProtocolGuid);
    child->mnp = Protocol<EFI_MANAGED_NETWORK_PROTOCOL>(child->handle, gEfiManagedNetworkProtocolGuid);
    ASSERT_NE(child->mnp, nullptr);
    child->event = std::make_unique<CountedEvent>(bs());
    child->token.Event = child->event->get();
  }
  void Listen(Child *child, EFI_MANAGED_NETWORK_CONFIG_DATA config) {
    ASSERT_EQ(child->mnp->Configure(child->mnp, &config), EFI_SUCCESS);
    // Set first because Receive may complete the token before it returns.
    child->token.Status = EFI_NOT_READY;
    ASSERT_EQ(child->mnp->Receive(child->mnp, &child->token), EFI_SUCCESS);
  }
  // Sends the frames from the peer and lets the drivers run.
  void Deliver(const std::vector<std::vector<uint8_t>> &frames, std::initializer_list<Child *> children) {
    // Frames go one at a time because each child has a single token, which must be emptied and
    // queued again before the next frame. Run(20) gives the drivers two clock steps to deliver it.
    for (const auto &frame : frames) {
      PeerSend(frame);
      Run(20);
      for (Child *child : children) child->Collect(bs());
    }
  }
};

TEST_F(ManagedNetworkTest, BindingPutsServicesOnTheCard) {
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiManagedNetworkServiceBindingProtocolGuid), nullptr);
  EXPECT_NE(Protocol<EFI_VLAN_CONFIG_PROTOCOL>(card(), gEfiVlanConfigProtocolGuid), nullptr);
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiArpServiceBindingProtocolGuid), nullptr);
  // Binding does more than install protocols: the card must also have been started and
  // initialized.
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkInitialized);
}

TEST_F(ManagedNetworkTest, MembersBeforeConfigure) {
  // Declared in the test body, so it is destroyed before TearDown disconnects the drivers. The
  // same holds for the children in the other tests.
  Child child;
  MakeChild(&child);
  EFI_MANAGED_NETWORK_PROTOCOL *mnp = child.mnp;
  EXPECT_EQ(mnp->Poll(mnp), EFI_NOT_STARTED);
  EXPECT_EQ(mnp->Receive(mnp, &child.token), EFI_NOT_STARTED);
  EXPECT_EQ(mnp->Cancel(mnp, nullptr), EFI_NOT_STARTED);
  EFI_MAC_ADDRESS group = Efi(kGroup);
  EXPECT_EQ(mnp->Groups(mnp, TRUE, &group), EFI_NOT_STARTED);
  EFI_MANAGED_NETWORK_CONFIG_DATA config{};
  EFI_SIMPLE_NETWORK_MODE mode{};
  // The call reports that the child is not started yet still fills both structures, with the
  // card's mode and the default configuration checked below.
  EXPECT_EQ(mnp->GetModeData(mnp, &config, &mode), EFI_NOT_STARTED);
  EXPECT_EQ(std::memcmp(mode.CurrentAddress.Addr, kOurMac.data(), 6), 0);
  EXPECT_EQ(mode.MaxPacketSize, 1500u);
  EXPECT_TRUE(config.EnableUnicastReceive);
  EXPECT_TRUE(config.EnableBroadcastReceive);
  EXPECT_FALSE(config.EnablePromiscuousReceive);
  // A null instance is reported as a bad parameter, not as an unstarted child.
  EXPECT_EQ(mnp->Poll(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ManagedNetworkTest, ChildrenReceiveWhatTheirFiltersAllow) {
  Child plain, wide;
  MakeChild(&plain);
  MakeChild(&wide);
  // This child takes IPv4 only, by unicast or broadcast. The second has no type filter and gets
  // its frames through multicast and promiscuous reception.
  Listen(&plain, Config(0x0800, true, false, true, false));
  Listen(&wide, Config(0, false, true, false, true));
  EFI_MAC_ADDRESS group = Efi(kGroup);
  ASSERT_EQ(wide.mnp->Groups(wide.mnp, TRUE, &group), EFI_SUCCESS);
  EXPECT_EQ(wide.mnp->Groups(wide.mnp, TRUE, &group), EFI_ALREADY_STARTED);
  // The card hears the group now and everything else (promiscuous).
  EXPECT_TRUE(card_->mode().ReceiveFilterSetting & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS);

  // 46 bytes is the smallest standard Ethernet payload, giving frames of 60 bytes with the 14-byte
  // header.
  std::vector<uint8_t> payload(46, 0xAB);
  Deliver({EthernetFrame(kOurMac, kPeerMac, 0x0800, payload),     // unicast IPv4: both
           EthernetFrame(kBroadcast, kPeerMac, 0x0800, payload),  // broadcast: plain; wide promiscuously
           EthernetFrame(kGroup, kPeerMac, 0x0800, payload),      // group: wide
           EthernetFrame(kStranger, kPeerMac, 0x0800, payload),   // someone else's: wide
           EthernetFrame(kOurMac, kPeerMac, 0x86DD, payload)},    // IPv6 to us: wide only
          {&plain, &wide});
  // Of the five frames, only the unicast and broadcast IPv4 ones pass. The first destination byte
  // tells them apart: 0x02 from the card's address, 0xFF from broadcast.
  ASSERT_EQ(plain.frames.size(), 2u);
  EXPECT_EQ(plain.frames[0][0], 0x02);
  EXPECT_EQ(plain.frames[1][0], 0xFF);
  // All five arrive although unicast and broadcast are switched off for this child, since
  // promiscuous reception overrides those flags.
  ASSERT_EQ(wide.frames.size(), 5u);

  // Leaving the group and promiscuous reception: the group no longer arrives.
  ASSERT_EQ(wide.mnp->Groups(wide.mnp, FALSE, &group), EFI_SUCCESS);
  EXPECT_EQ(wide.mnp->Groups(wide.mnp, FALSE, &group), EFI_NOT_FOUND);
  // With promiscuous reception gone, group membership alone decides. The frame sent after leaving
  // is not delivered and the count stays at 5; after joining again the same frame makes it 6. The
  // other child stays at 2 because its multicast flag is off.
  EFI_MANAGED_NETWORK_CONFIG_DATA multicast_only = Config(0, false, true, false, false);
  ASSERT_EQ(wide.mnp->Configure(wide.mnp, &multicast_only), EFI_SUCCESS);
  Deliver({EthernetFrame(kGroup, kPeerMac, 0x0800, payload)}, {&plain, &wide});
  EXPECT_EQ(wide.frames.size(), 5u);
  ASSERT_EQ(wide.mnp->Groups(wide.mnp, TRUE, &group), EFI_SUCCESS);
  Deliver({EthernetFrame(kGroup, kPeerMac, 0x0800, payload)}, {&plain, &wide});
  EXPECT_EQ(wide.frames.size(), 6u);
  EXPECT_EQ(plain.frames.size(), 2u);
}

TEST_F(ManagedNetworkTest, ReceiveDataDescribesTheFrame) {
  Child child;
  MakeChild(&child);
  Listen(&child, Config(0, true, false, true, false));
  std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7, 8};
  // Eight payload bytes make a frame of 22 bytes, so the lengths checked below also show that no
  // padding is counted.
  PeerSend(EthernetFrame(kBroadcast, kPeerMac, 0x88B5, payload));
  Run(20);
  // These are assertions because the receive data is only valid once the token has completed
  // successfully.
  ASSERT_EQ(child.event->count(), 1);
  ASSERT_EQ(child.token.Status, EFI_SUCCESS);
  EFI_MANAGED_NETWORK_RECEIVE_DATA *data = child.token.Packet.RxData;
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->PacketLength, 14u + 8);
  EXPECT_EQ(data->HeaderLength, 14u);
  EXPECT_EQ(data->AddressLength, 6u);
  EXPECT_EQ(data->DataLength, 8u);
  EXPECT_TRUE(data->BroadcastFlag);
  EXPECT_FALSE(data->MulticastFlag);
  EXPECT_FALSE(data->PromiscuousFlag);
  EXPECT_EQ(data->ProtocolType, 0x88B5);
  EXPECT_EQ(std::memcmp(data->SourceAddress, kPeerMac.data(), 6), 0);
  EXPECT_EQ(std::memcmp(data->PacketData, payload.data(), 8), 0);
  EXPECT_NE(data->RecycleEvent, nullptr);
  // Signalling returns the buffer to the driver, so data must not be read after this.
  EXPECT_EQ(bs()->SignalEvent(data->RecycleEvent), EFI_SUCCESS);
}

TEST_F(ManagedNetworkTest, TransmitReachesThePeer) {
  Child child;
  MakeChild(&child);
  EFI_MANAGED_NETWORK_CONFIG_DATA config = Config(0, true, false, true, false);
  ASSERT_EQ(child.mnp->Configure(child.mnp, &config), EFI_SUCCESS);
  uint8_t payload[50];
  for (int i = 0; i < 50; ++i) payload[i] = static_cast<uint8_t>(i);
  EFI_MAC_ADDRESS to = Efi(kPeerMac);
  // Two fragments, the header built by the driver.
  alignas(EFI_MANAGED_NETWORK_TRANSMIT_DATA) uint8_t storage[sizeof(EFI_MANAGED_NETWORK_TRANSMIT_DATA) +
                                                            sizeof(EFI_MANAGED_NETWORK_FRAGMENT_DATA)] = {};
  // The structure already has room for one fragment entry; the storage adds a second one. It is
  // aligned for the structure because it is declared as plain bytes.
  auto *tx = reinterpret_cast<EFI_MANAGED_NETWORK_TRANSMIT_DATA *>(storage);
  tx->DestinationAddress = &to;
  tx->ProtocolType = 0x0800;
  tx->DataLength = 50;
  tx->FragmentCount = 2;
  // The fragment lengths must add up to DataLength: 20 + 30 = 50. The second fragment starts where
  // the first ends, at offset 20.
  tx->FragmentTable[0] = {20, payload};
  tx->FragmentTable[1] = {30, payload + 20};
  CountedEvent done(bs());
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN token{};
  token.Event = done.get();
  token.Packet.TxData = tx;
  ASSERT_EQ(child.mnp->Transmit(child.mnp, &token), EFI_SUCCESS);
  // The clock has not been advanced since Transmit, so the token was completed inside the call.
  EXPECT_EQ(done.count(), 1);
  EXPECT_EQ(token.Status, EFI_SUCCESS);
  auto frames = PeerFrames();
  ASSERT_EQ(frames.size(), 1u);
  // 14 header bytes plus 50 payload bytes. No source address was given, so the driver fills in the
  // card's own at offset 6; the EtherType follows at offset 12, high byte first.
  ASSERT_EQ(frames[0].size(), 64u);
  EXPECT_EQ(std::memcmp(frames[0].data(), kPeerMac.data(), 6), 0);
  EXPECT_EQ(std::memcmp(frames[0].data() + 6, kOurMac.data(), 6), 0);
  EXPECT_EQ(frames[0][12], 0x08);
  EXPECT_EQ(frames[0][13], 0x00);
  EXPECT_EQ(std::memcmp(frames[0].data() + 14, payload, 50), 0);

  // Lengths that do not add up, and no fragments, are refused.
  tx->DataLength = 49;
  EXPECT_EQ(child.mnp->Transmit(child.mnp, &token), EFI_INVALID_PARAMETER);
  // Each refused case restores the field broken by the one before, so only one thing is wrong per
  // call.
  tx->DataLength = 50;
  tx->FragmentCount = 0;
  EXPECT_EQ(child.mnp->Transmit(child.mnp, &token), EFI_INVALID_PARAMETER);
  tx->FragmentCount = 2;
  token.Event = nullptr;
  EXPECT_EQ(child.mnp->Transmit(child.mnp, &token), EFI_INVALID_PARAMETER);
}

TEST_F(ManagedNetworkTest, CancelAbortsAQueuedReceiveToken) {
  Child child;
  MakeChild(&child);
  Listen(&child, Config(0, true, false, true, false));
  // The token is already queued by Listen, and the same token cannot be queued twice.
  EXPECT_EQ(child.mnp->Receive(child.mnp, &child.token), EFI_ACCESS_DENIED);
  ASSERT_EQ(child.mnp->Cancel(child.mnp, &child.token), EFI_SUCCESS);
  EXPECT_EQ(child.token.Status, EFI_ABORTED);
  // Cancelling signals the event as a completion does, so a waiter learns of the abort.
  EXPECT_EQ(child.event->count(), 1);
  EXPECT_EQ(child.mnp->Cancel(child.mnp, &child.token), EFI_NOT_FOUND);
  // A frame now waits in the queue until a token comes.
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, std::vector<uint8_t>(46)));
  Run(20);
  // The cancelled token is no longer attached to the queue, so the arriving frame must not signal
  // its event again.
  EXPECT_EQ(child.event->count(), 1);
  child.token.Status = EFI_NOT_READY;
  ASSERT_EQ(child.mnp->Receive(child.mnp, &child.token), EFI_SUCCESS);
  // The waiting frame completes the token within Receive, with no clock step between.
  EXPECT_EQ(child.event->count(), 2);
  EXPECT_EQ(child.token.Status, EFI_SUCCESS);
  bs()->SignalEvent(child.token.Packet.RxData->RecycleEvent);
}

TEST_F(ManagedNetworkTest, PollReceivesWithoutBackgroundPolling) {
  Child child;
  MakeChild(&child);
  EFI_MANAGED_NETWORK_CONFIG_DATA config = Config(0, true, false, true, false);
  config.DisableBackgroundPolling = TRUE;
  Listen(&child, config);
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, std::vector<uint8_t>(46)));
  // No clock step follows the send, so the frame can only have come in through this call. The
  // second Poll finds nothing left to receive.
  EXPECT_EQ(child.mnp->Poll(child.mnp), EFI_SUCCESS);
  EXPECT_EQ(child.token.Status, EFI_SUCCESS);
  bs()->SignalEvent(child.token.Packet.RxData->RecycleEvent);
  EXPECT_EQ(child.mnp->Poll(child.mnp), EFI_NOT_READY);
}

TEST_F(ManagedNetworkTest, QueuedFramesExpireAndTheQueueIsBounded) {
  Child child;
  MakeChild(&child);
  EFI_MANAGED_NETWORK_CONFIG_DATA config = Config(0, true, false, true, false);
  ASSERT_EQ(child.mnp->Configure(child.mnp, &config), EFI_SUCCESS);
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, std::vector<uint8_t>(46)));
  Run(6000);  // past the 5 s queue timeout
  child.token.Status = EFI_NOT_READY;
  ASSERT_EQ(child.mnp->Receive(child.mnp, &child.token), EFI_SUCCESS);
  // A frame still in the queue would have completed the token at once, so an untouched status
  // shows it was dropped. The token is now queued and is cancelled so that it does not catch the
  // first of the frames below.
  EXPECT_EQ(child.token.Status, EFI_NOT_READY);
  ASSERT_EQ(child.mnp->Cancel(child.mnp, &child.token), EFI_SUCCESS);
  for (int i = 0; i < 1000; ++i) {
    PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, std::vector<uint8_t>(46, static_cast<uint8_t>(i))));
    // The drivers run after every 32 frames. The last such run is at i = 991, which leaves frames
    // 992 to 999 for the Run after the loop.
    if (i % 32 == 31) Run(10);
  }
  Run(10);
  int delivered = 0;
  for (;;) {
    child.token.Status = EFI_NOT_READY;
    ASSERT_EQ(child.mnp->Receive(child.mnp, &child.token), EFI_SUCCESS);
    // While frames remain, each Receive completes immediately. The first one that does not marks
    // the queue as empty; its token stays queued and is cancelled by the Child destructor.
    if (child.token.Status != EFI_SUCCESS) break;
    ++delivered;
    bs()->SignalEvent(child.token.Packet.RxData->RecycleEvent);
  }
  EXPECT_EQ(delivered, 128);  // the queue's bound
}

TEST_F(ManagedNetworkTest, DestroyingAChildAbortsItsTokens) {
  Child child;
  MakeChild(&child);
  Listen(&child, Config(0, true, false, true, false));
  // The token is still queued here, so the driver has to abort it and signal its event before the
  // child disappears.
  ASSERT_EQ(DestroyChild(card(), gEfiManagedNetworkServiceBindingProtocolGuid, child.handle), EFI_SUCCESS);
  EXPECT_EQ(child.token.Status, EFI_ABORTED);
  EXPECT_EQ(child.event->count(), 1);
}

TEST_F(ManagedNetworkTest, DisconnectStopsTheCardAndReconnectBindsAgain) {
  // A null driver and a null child mean every driver is taken off the card, so the service
  // bindings must go and the card must be stopped.
  ASSERT_EQ(bs()->DisconnectController(card(), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiManagedNetworkServiceBindingProtocolGuid), nullptr);
  EXPECT_EQ(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiArpServiceBindingProtocolGuid), nullptr);
  EXPECT_EQ(card_->mode().State, EfiSimpleNetworkStopped);
  // The recursive flag lets the whole stack of drivers bind again, which the ARP binding below
  // confirms.
  ASSERT_EQ(bs()->ConnectController(card(), nullptr, nullptr, TRUE), EFI_SUCCESS);
  EXPECT_NE(Protocol<EFI_SERVICE_BINDING_PROTOCOL>(card(), gEfiArpServiceBindingProtocolGuid), nullptr);
}

}  // namespace
}  // namespace nettest
