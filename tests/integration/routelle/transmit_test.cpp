// The transmit path on the switch: headers, ARP resolution, fragmentation, refusals.
#include <cstring>

#include "routelle_machine.h"

namespace nettest {
namespace {

// Transmit works asynchronously: the token, the transmit data and the bytes they point to must
// outlive the call, so they are members and not locals of Send.
class TransmitTest : public RoutelleMachine {
 protected:
  void SetUp() override {
    RoutelleMachine::SetUp();
    BootRoutelle();
    done_ = std::make_unique<CountedEvent>(bs());
    ip4_ = ConfiguredChild();
    ASSERT_NE(ip4_, nullptr);
  }
  // The event was built on bs(), so it goes before the base class takes the machine down.
  void TearDown() override {
    done_.reset();
    RoutelleMachine::TearDown();
  }
  // One datagram of data to the peer; the Transmit status.
  EFI_STATUS Send(const std::vector<uint8_t> &data, EFI_IP4_OVERRIDE_DATA *override = nullptr) {
    // The fragment table points into this copy, so a caller may pass a temporary. Each Send
    // overwrites the one before, whose token must have completed by then.
    data_ = data;
    tx_ = {};
    std::memcpy(tx_.DestinationAddress.Addr, kPeerIp.data(), 4);
    tx_.OverrideData = override;
    tx_.TotalDataLength = static_cast<UINT32>(data_.size());
    tx_.FragmentCount = 1;
    tx_.FragmentTable[0] = {static_cast<UINT32>(data_.size()), data_.data()};
    token_ = {};
    token_.Event = done_->get();
    token_.Packet.TxData = &tx_;
    return ip4_->Transmit(ip4_, &token_);
  }
  EFI_IP4_PROTOCOL *ip4_ = nullptr;
  std::vector<uint8_t> data_;
  EFI_IP4_TRANSMIT_DATA tx_{};
  EFI_IP4_COMPLETION_TOKEN token_{};
  std::unique_ptr<CountedEvent> done_;
};

// The bytes repeat only every 256, and 1480 is no multiple of that. Offsets 0, 1480 and 2960 hold
// 3, 123 and 243, so swapped fragments show.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  return data;
}

TEST_F(TransmitTest, ADatagramWaitsForArpThenLeavesWithAGoodHeader) {
  // Success here means only that the datagram was accepted; it leaves during PeerRun, once the
  // address is resolved.
  ASSERT_EQ(Send(Pattern(100)), EFI_SUCCESS);
  std::vector<Ipv4View> seen = PeerRun(200);
  EXPECT_EQ(arp_requests_, 1);
  ASSERT_EQ(seen.size(), 1u);
  const Ipv4View &ip = seen[0];
  EXPECT_EQ(ip.destination, kPeerMac);
  EXPECT_TRUE(ip.checksum_ok);
  EXPECT_EQ(ip.header_length, 20);
  // 20 bytes of header plus 100 of data. No override was given, so the protocol and TTL below are
  // the child's own.
  EXPECT_EQ(ip.total_length, 120);
  EXPECT_EQ(ip.protocol, 17);
  EXPECT_EQ(ip.ttl, 64);
  EXPECT_EQ(ip.fragment, 0);
  EXPECT_EQ(ip.src, kOurIp);
  EXPECT_EQ(ip.dst, kPeerIp);
  EXPECT_EQ(ip.payload, Pattern(100));
  EXPECT_EQ(done_->count(), 1);
  EXPECT_EQ(token_.Status, EFI_SUCCESS);
}

TEST_F(TransmitTest, FourThousandBytesLeaveInThreeFragmentsLastFirst) {
  ASSERT_EQ(Send(Pattern(4000)), EFI_SUCCESS);
  std::vector<Ipv4View> seen = PeerRun(200);
  ASSERT_EQ(seen.size(), 3u);
  // 1480 bytes of payload per fragment; the last (offset 2960) goes first.
  const uint16_t fragments[3] = {2960 / 8, 0x2000 | 1480 / 8, 0x2000};
  // The last fragment holds 4000 - 2960 = 1040 bytes. Offsets count in units of 8, so 1480 is
  // written as 185, and 0x2000 marks that more fragments follow.
  const size_t lengths[3] = {1040, 1480, 1480};
  std::vector<uint8_t> joined(4000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(seen[i].checksum_ok);
    EXPECT_EQ(seen[i].fragment, fragments[i]) << i;
    EXPECT_EQ(seen[i].payload.size(), lengths[i]) << i;
    // A receiver joins fragments by their id, so the three must share one.
    EXPECT_EQ(seen[i].id, seen[0].id);
    // The low 13 bits are the offset: 185 * 8 gives back 1480.
    size_t offset = (seen[i].fragment & 0x1FFF) * 8;
    std::memcpy(joined.data() + offset, seen[i].payload.data(), seen[i].payload.size());
  }
  std::vector<uint8_t> expected = Pattern(4000);
  // On failure the count is the position of the first wrong byte.
  size_t differs = 0;
  while (differs < 4000 && joined[differs] == expected[differs]) ++differs;
  EXPECT_EQ(differs, 4000u);
  // Three frames, but one completion for the whole datagram.
  EXPECT_EQ(done_->count(), 1);
  EXPECT_EQ(token_.Status, EFI_SUCCESS);
}

TEST_F(TransmitTest, ExactlyTheMtuIsOneFrameAndOneByteMoreIsTwo) {
  // 1480 + 20 bytes of header fill a 1500-byte MTU. PeerRun must finish this send before the next
  // reuses the token.
  ASSERT_EQ(Send(Pattern(1480)), EFI_SUCCESS);
  EXPECT_EQ(PeerRun(100).size(), 1u);
  ASSERT_EQ(Send(Pattern(1481)), EFI_SUCCESS);
  EXPECT_EQ(PeerRun(100).size(), 2u);
}

TEST_F(TransmitTest, DontFragmentRefusesWhatDoesNotFit) {
  EFI_IP4_OVERRIDE_DATA override{};
  std::memcpy(override.SourceAddress.Addr, kOurIp.data(), 4);
  override.Protocol = 17;
  override.TimeToLive = 9;
  override.DoNotFragment = TRUE;
  // The refusal comes from the call itself and leaves nothing queued, so the same token can be
  // sent again at once and one frame is seen.
  EXPECT_EQ(Send(Pattern(1481), &override), EFI_BAD_BUFFER_SIZE);
  ASSERT_EQ(Send(Pattern(1480), &override), EFI_SUCCESS);
  std::vector<Ipv4View> seen = PeerRun(100);
  ASSERT_EQ(seen.size(), 1u);
  // Don't Fragment alone: no more-fragments bit and offset zero.
  EXPECT_EQ(seen[0].fragment, 0x4000);
  EXPECT_EQ(seen[0].ttl, 9);
}

TEST_F(TransmitTest, BadRequestsAreRefused) {
  EXPECT_EQ(ip4_->Transmit(ip4_, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Send({}), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Send(Pattern(10)), EFI_SUCCESS);
  EXPECT_EQ(ip4_->Transmit(ip4_, &token_), EFI_ACCESS_DENIED);  // still pending: ARP has not answered
  // This lets the pending send complete; otherwise the next call would be refused for its token
  // and not for its lengths.
  PeerRun(100);
  tx_.FragmentTable[0].FragmentLength = 9;  // does not add up to the total
  EXPECT_EQ(ip4_->Transmit(ip4_, &token_), EFI_INVALID_PARAMETER);
  EFI_IP4_OVERRIDE_DATA override{};
  const uint8_t multicast[4] = {224, 0, 0, 1};
  std::memcpy(override.SourceAddress.Addr, multicast, 4);
  EXPECT_EQ(Send(Pattern(10), &override), EFI_INVALID_PARAMETER);
  // The source is valid again, which leaves the gateway outside our subnet as the only fault.
  std::memcpy(override.SourceAddress.Addr, kOurIp.data(), 4);
  const uint8_t elsewhere[4] = {192, 0, 2, 1};
  std::memcpy(override.GatewayAddress.Addr, elsewhere, 4);
  EXPECT_EQ(Send(Pattern(10), &override), EFI_INVALID_PARAMETER);
  // 65516 bytes and the header make 65536, one more than the 16-bit total length can hold.
  EXPECT_EQ(Send(Pattern(65536 - 20)), EFI_BAD_BUFFER_SIZE);
}

TEST_F(TransmitTest, NoRouteOffTheSubnetIsNotFound) {
  // Built by hand because Send addresses the peer only.
  data_ = Pattern(10);
  tx_ = {};
  const uint8_t far[4] = {203, 0, 113, 9};
  std::memcpy(tx_.DestinationAddress.Addr, far, 4);
  tx_.TotalDataLength = 10;
  tx_.FragmentCount = 1;
  tx_.FragmentTable[0] = {10, data_.data()};
  token_ = {};
  token_.Event = done_->get();
  token_.Packet.TxData = &tx_;
  EXPECT_EQ(ip4_->Transmit(ip4_, &token_), EFI_NOT_FOUND);
  // Through a gateway on the subnet it goes to the gateway's MAC.
  EFI_IPv4_ADDRESS subnet = {{203, 0, 113, 0}}, mask = {{255, 255, 255, 0}}, gateway = {{198, 51, 100, 1}};
  // FALSE adds the route instead of deleting it. The refused token is then sent again unchanged.
  ASSERT_EQ(ip4_->Routes(ip4_, FALSE, &subnet, &mask, &gateway), EFI_SUCCESS);
  ASSERT_EQ(ip4_->Transmit(ip4_, &token_), EFI_SUCCESS);
  std::vector<Ipv4View> seen = PeerRun(100);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].destination, kPeerMac);
  // The gateway changes only the frame's MAC; the IP header keeps the far address.
  EXPECT_EQ(seen[0].dst, (Ip{203, 0, 113, 9}));
}

}  // namespace
}  // namespace nettest
