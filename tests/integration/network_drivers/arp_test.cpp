// ARP over Managed Network on the in-process switch, with a peer that speaks ARP by hand.
#include <cstring>

#include "network_drivers_machine.h"

namespace nettest {
namespace {

// Plays both sides of ARP: calls go to a child of the card's ARP service binding, while the test
// reads the frames the card sends and injects the peer's by hand. SetUp boots the machine and
// makes the child, which must be configured with a station address before it resolves anything.
// PeerFrames takes the frames sent so far, PeerSend queues one for the card, and Run lets time
// pass so that the driver handles it. Results show up in the caller's address buffer, in event
// counts and in the cache.
constexpr Ip kOurIp = {198, 51, 100, 2};
constexpr Ip kPeerIp = {198, 51, 100, 1};
// Stands in the target hardware field of a who-has, where the address is still being asked for.
constexpr Mac kZero = {};

class ArpTest : public NetworkDriversMachine {
 protected:
  void SetUp() override {
    NetworkDriversMachine::SetUp();
    Boot();
    child_ = CreateChild(card(), gEfiArpServiceBindingProtocolGuid);
    arp_ = Protocol<EFI_ARP_PROTOCOL>(child_, gEfiArpProtocolGuid);
    ASSERT_NE(arp_, nullptr);
  }
  // The timeout is in 100 ns units, and zero asks for the driver's default. The station address is
  // passed by pointer, so it is kept in a member and not in a local.
  void Configure(uint32_t entry_timeout = 0) {
    EFI_ARP_CONFIG_DATA config{};
    config.SwAddressType = 0x0800;
    config.SwAddressLength = 4;
    config.StationAddress = station_;
    config.EntryTimeOut = entry_timeout;
    ASSERT_EQ(arp_->Configure(arp_, &config), EFI_SUCCESS);
  }
  // The peer answers every who-has for its address.
  void PeerAnswers() {
    for (const auto &frame : PeerFrames()) {
      auto view = ParseArpFrame(frame);
      // Skips frames that are not ARP, replies, and questions about other addresses, so a test may
      // call this whatever else was sent.
      if (!view || view->operation != 1 || view->target_ip != kPeerIp) continue;
      // The roles swap in the reply: the peer becomes the sender, and the asker's own addresses,
      // taken from its request, become the target.
      PeerSend(EthernetFrame(view->sender_mac, kPeerMac, 0x0806,
                             ArpPacket(2, kPeerMac, kPeerIp, view->sender_mac, view->sender_ip)));
    }
  }
  // A null address matches every entry and a null entries pointer asks for the numbers only.
  // Refresh is FALSE so that counting does not prolong the entries' lives. An empty cache makes
  // Find fail, which is returned as 0.
  UINT32 CacheCount() {
    UINT32 length = 0, count = 0;
    EFI_STATUS status = arp_->Find(arp_, TRUE, nullptr, &length, &count, nullptr, FALSE);
    return status == EFI_SUCCESS ? count : 0;
  }
  uint8_t station_[4] = {198, 51, 100, 2};
  EFI_HANDLE child_ = nullptr;
  EFI_ARP_PROTOCOL *arp_ = nullptr;
};

TEST_F(ArpTest, MembersRefuseAnUnconfiguredChild) {
  uint8_t ip[4] = {198, 51, 100, 1};
  uint8_t mac[6];
  EXPECT_EQ(arp_->Request(arp_, ip, nullptr, mac), EFI_NOT_STARTED);
  EXPECT_EQ(arp_->Flush(arp_), EFI_NOT_STARTED);
  EXPECT_EQ(arp_->Delete(arp_, TRUE, nullptr), EFI_NOT_STARTED);
  EXPECT_EQ(arp_->Add(arp_, FALSE, ip, mac, 0, FALSE), EFI_NOT_STARTED);
  EFI_ARP_CONFIG_DATA config{};
  config.SwAddressType = 0x0800;
  EXPECT_EQ(arp_->Configure(arp_, &config), EFI_INVALID_PARAMETER);  // no length, no address
  // A null configuration resets the child, which is allowed even when it was never configured.
  EXPECT_EQ(arp_->Configure(arp_, nullptr), EFI_SUCCESS);
}

TEST_F(ArpTest, RequestResolvesThroughThePeerAndSignalsTheEvent) {
  Configure();
  uint8_t mac[6] = {};
  CountedEvent resolved(bs());
  uint8_t ip[4] = {198, 51, 100, 1};
  // Not ready means the request is pending: the driver fills mac and signals the event later, so
  // both must outlive the wait.
  ASSERT_EQ(arp_->Request(arp_, ip, resolved.get(), mac), EFI_NOT_READY);
  auto frames = PeerFrames();
  ASSERT_EQ(frames.size(), 1u);
  auto request = ParseArpFrame(frames[0]);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->destination, kBroadcast);
  EXPECT_EQ(request->operation, 1);
  EXPECT_EQ(request->sender_mac, kOurMac);
  EXPECT_EQ(request->sender_ip, kOurIp);
  EXPECT_EQ(request->target_ip, kPeerIp);
  EXPECT_EQ(request->target_mac, kZero);
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0806, ArpPacket(2, kPeerMac, kPeerIp, kOurMac, kOurIp)));
  Run(30);
  ASSERT_EQ(resolved.count(), 1);
  EXPECT_EQ(std::memcmp(mac, kPeerMac.data(), 6), 0);
  // Now from the cache, at once.
  uint8_t again[6] = {};
  EXPECT_EQ(arp_->Request(arp_, ip, resolved.get(), again), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(again, kPeerMac.data(), 6), 0);
  // The first request was already taken from the peer's queue above, so a frame here would mean
  // that the cache was bypassed.
  EXPECT_TRUE(PeerFrames().empty());
}

TEST_F(ArpTest, AnswersWhoHasForItsStationAddressOnly) {
  Configure();
  PeerSend(EthernetFrame(kBroadcast, kPeerMac, 0x0806, ArpPacket(1, kPeerMac, kPeerIp, kZero, kOurIp)));
  // Differs from the question before only in its target, .9 instead of .2, so exactly one reply
  // may follow.
  PeerSend(EthernetFrame(kBroadcast, kPeerMac, 0x0806, ArpPacket(1, kPeerMac, kPeerIp, kZero, {198, 51, 100, 9})));
  Run(30);
  auto frames = PeerFrames();
  ASSERT_EQ(frames.size(), 1u);
  auto reply = ParseArpFrame(frames[0]);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->destination, kPeerMac);
  EXPECT_EQ(reply->operation, 2);
  EXPECT_EQ(reply->sender_mac, kOurMac);
  EXPECT_EQ(reply->sender_ip, kOurIp);
  EXPECT_EQ(reply->target_mac, kPeerMac);
  EXPECT_EQ(reply->target_ip, kPeerIp);
  // The asker was learnt.
  EXPECT_EQ(CacheCount(), 1u);
}

TEST_F(ArpTest, UnansweredRequestRetriesThenSignalsWithTheBufferUntouched) {
  EFI_ARP_CONFIG_DATA config{};
  config.SwAddressType = 0x0800;
  config.SwAddressLength = 4;
  config.StationAddress = station_;
  // Frames go out at 0, 0.5 and 1.0 s and the request is given up at 1.5 s, so the 1.8 s run below
  // covers the whole sequence.
  config.RetryCount = 2;
  config.RetryTimeOut = 5000000;  // 0.5 s
  ASSERT_EQ(arp_->Configure(arp_, &config), EFI_SUCCESS);
  uint8_t ip[4] = {198, 51, 100, 77};
  // Filled with a marker, so that a write to the buffer on failure would show.
  uint8_t mac[6] = {9, 9, 9, 9, 9, 9};
  CountedEvent resolved(bs());
  ASSERT_EQ(arp_->Request(arp_, ip, resolved.get(), mac), EFI_NOT_READY);
  Run(1800);
  EXPECT_EQ(PeerFrames().size(), 3u);  // the request and two retries
  EXPECT_EQ(resolved.count(), 1);
  EXPECT_EQ(mac[0], 9);
  // Giving up removed the request, so there is nothing left to cancel.
  EXPECT_EQ(arp_->Cancel(arp_, ip, resolved.get()), EFI_NOT_FOUND);
}

TEST_F(ArpTest, CancelStopsARequest) {
  Configure();
  uint8_t ip[4] = {198, 51, 100, 1};
  uint8_t mac[6] = {};
  CountedEvent resolved(bs());
  ASSERT_EQ(arp_->Request(arp_, ip, resolved.get(), mac), EFI_NOT_READY);
  // Address and event must be given together or both left null; null for both means all requests,
  // as the last call of this test uses.
  EXPECT_EQ(arp_->Cancel(arp_, ip, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(arp_->Cancel(arp_, nullptr, resolved.get()), EFI_INVALID_PARAMETER);
  ASSERT_EQ(arp_->Cancel(arp_, ip, resolved.get()), EFI_SUCCESS);
  // Cancelling signals the event itself, so a waiter is not left hanging.
  EXPECT_EQ(resolved.count(), 1);
  // Answers the who-has that went out before the cancel. The late reply must neither signal again
  // nor write to the caller's buffer.
  PeerAnswers();
  Run(30);
  EXPECT_EQ(resolved.count(), 1);
  EXPECT_EQ(mac[0], 0);
  EXPECT_EQ(arp_->Cancel(arp_, nullptr, nullptr), EFI_NOT_FOUND);
}

TEST_F(ArpTest, LearntEntriesExpireAndStaticOnesStay) {
  Configure(20000000);  // 2 s
  uint8_t peer_ip[4] = {198, 51, 100, 1};
  uint8_t mac[6] = {};
  ASSERT_EQ(arp_->Request(arp_, peer_ip, nullptr, mac), EFI_NOT_READY);
  PeerAnswers();
  Run(30);
  uint8_t fixed_ip[4] = {198, 51, 100, 50};
  uint8_t fixed_mac[6] = {0x02, 0, 0, 0, 0, 0x50};
  // A timeout of zero makes the entry static. The last argument forbids overwriting, which is why
  // the same call is denied the second time.
  ASSERT_EQ(arp_->Add(arp_, FALSE, fixed_ip, fixed_mac, 0, FALSE), EFI_SUCCESS);
  EXPECT_EQ(arp_->Add(arp_, FALSE, fixed_ip, fixed_mac, 0, FALSE), EFI_ACCESS_DENIED);
  EXPECT_EQ(CacheCount(), 2u);

  UINT32 length = 0, count = 0;
  EFI_ARP_FIND_DATA *entries = nullptr;
  ASSERT_EQ(arp_->Find(arp_, TRUE, peer_ip, &length, &count, &entries, FALSE), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  // Both addresses are packed straight after the fixed structure, 6 bytes of hardware address and
  // then 4 of IP, and they count towards the entry's length.
  EXPECT_EQ(length, sizeof(EFI_ARP_FIND_DATA) + 6 + 4);
  EXPECT_EQ(entries->Size, length);
  EXPECT_FALSE(entries->StaticFlag);
  EXPECT_FALSE(entries->DenyFlag);
  EXPECT_EQ(entries->HwAddressType, 1);
  EXPECT_EQ(entries->SwAddressType, 0x0800);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(entries + 1);
  EXPECT_EQ(std::memcmp(bytes, kPeerMac.data(), 6), 0);
  EXPECT_EQ(std::memcmp(bytes + 6, peer_ip, 4), 0);
  // Find allocated this buffer from pool and the caller has to free it.
  bs()->FreePool(entries);

  Run(1500);
  // Restarts the 2 s life at about 1.5 s. After the next run the entry is 3 s old but only 1.5 s
  // past the refresh, so it stays; one more second takes it to 2.5 s and it goes.
  ASSERT_EQ(arp_->Find(arp_, TRUE, peer_ip, &length, &count, nullptr, TRUE), EFI_SUCCESS);  // refreshed
  Run(1500);
  EXPECT_EQ(CacheCount(), 2u);
  Run(1000);
  EXPECT_EQ(CacheCount(), 1u);  // the learnt one has gone
  EXPECT_EQ(arp_->Find(arp_, TRUE, peer_ip, &length, &count, nullptr, FALSE), EFI_NOT_FOUND);
  EXPECT_EQ(arp_->Flush(arp_), EFI_NOT_FOUND);  // only the static entry is left
  // FALSE makes the driver match on the hardware address instead of the IP.
  ASSERT_EQ(arp_->Delete(arp_, FALSE, fixed_mac), EFI_SUCCESS);
  EXPECT_EQ(CacheCount(), 0u);
}

TEST_F(ArpTest, DeniedAddressesAreRefused) {
  Configure();
  uint8_t ip[4] = {198, 51, 100, 1};
  // A deny entry needs just one of the two addresses, while a normal entry needs both, as the
  // refusals below show.
  ASSERT_EQ(arp_->Add(arp_, TRUE, ip, nullptr, 0, FALSE), EFI_SUCCESS);
  uint8_t mac[6] = {};
  EXPECT_EQ(arp_->Request(arp_, ip, nullptr, mac), EFI_ACCESS_DENIED);
  EXPECT_EQ(arp_->Add(arp_, TRUE, nullptr, nullptr, 0, FALSE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(arp_->Add(arp_, FALSE, ip, nullptr, 0, FALSE), EFI_INVALID_PARAMETER);
  // Overwriting turns the deny entry into a normal one, so the request that was refused now
  // succeeds from the cache.
  ASSERT_EQ(arp_->Add(arp_, FALSE, ip, const_cast<uint8_t *>(kPeerMac.data()), 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(arp_->Request(arp_, ip, nullptr, mac), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(mac, kPeerMac.data(), 6), 0);
}

TEST_F(ArpTest, BroadcastAndMulticastNeedNoRequest) {
  Configure();
  uint8_t mac[6] = {};
  // A null target asks for the broadcast address.
  ASSERT_EQ(arp_->Request(arp_, nullptr, nullptr, mac), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(mac, kBroadcast.data(), 6), 0);
  uint8_t group[4] = {224, 0, 0, 251};
  ASSERT_EQ(arp_->Request(arp_, group, nullptr, mac), EFI_SUCCESS);
  const uint8_t expected[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
  EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
  EXPECT_TRUE(PeerFrames().empty());
}

TEST_F(ArpTest, AFloodOfGratuitousArpsLeavesTheCacheBounded) {
  Configure();
  for (int i = 0; i < 10000; ++i) {
    Ip ip = {203, 0, static_cast<uint8_t>(113 + (i >> 8) % 2), static_cast<uint8_t>(i)};
    Mac mac = {0x02, 0x10, 0x00, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    PeerSend(EthernetFrame(kBroadcast, mac, 0x0806, ArpPacket(1, mac, ip, kZero, ip)));
    // Lets the driver take in each batch of 32, so that frames do not pile up unhandled.
    if (i % 32 == 31) Run(10);
  }
  Run(100);
  // Announcements from strangers teach nothing.
  EXPECT_EQ(CacheCount(), 0u);
  // Who-has for us from 10,000 different senders: each is learnt, but the cache holds
  // at most its bound.
  for (int i = 0; i < 10000; ++i) {
    Ip ip = {203, 0, 113, static_cast<uint8_t>(i)};
    Mac mac = {0x02, 0x20, 0x00, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    PeerSend(EthernetFrame(kBroadcast, mac, 0x0806, ArpPacket(1, mac, ip, kZero, kOurIp)));
    if (i % 32 == 31) Run(10);
  }
  Run(100);
  EXPECT_LE(CacheCount(), 512u);
  EXPECT_GT(CacheCount(), 0u);
}

TEST_F(ArpTest, DestroyingTheChildCancelsItsRequests) {
  Configure();
  uint8_t ip[4] = {198, 51, 100, 1};
  uint8_t mac[6] = {};
  CountedEvent resolved(bs());
  ASSERT_EQ(arp_->Request(arp_, ip, resolved.get(), mac), EFI_NOT_READY);
  // The child's protocol goes with it, so arp_ must not be used after this line.
  ASSERT_EQ(DestroyChild(card(), gEfiArpServiceBindingProtocolGuid, child_), EFI_SUCCESS);
  EXPECT_EQ(resolved.count(), 1);
  PeerAnswers();
  Run(30);
  EXPECT_EQ(mac[0], 0);
}

}  // namespace
}  // namespace nettest
