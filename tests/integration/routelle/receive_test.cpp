// The receive path on the switch: delivery, echo answers, reassembly, malformed input.
#include <cstring>

#include "routelle_machine.h"

namespace nettest {
namespace {

class ReceiveTest : public RoutelleMachine {
 protected:
  void SetUp() override {
    RoutelleMachine::SetUp();
    BootRoutelle();
    ip4_ = ConfiguredChild();
    ASSERT_NE(ip4_, nullptr);
  }
  // Goes from the peer to our station; the other fields keep their defaults, so the id is 1 and
  // the packet is no fragment.
  Ipv4Fields ToUs(uint8_t protocol = 17) {
    Ipv4Fields fields;
    fields.src = kPeerIp;
    fields.dst = kOurIp;
    fields.protocol = protocol;
    return fields;
  }
  EFI_IP4_PROTOCOL *ip4_ = nullptr;
};

// Runs 1, 6, 11 and on, repeating only after 256 bytes, so pieces of 1000 bytes that changed
// places would show.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 5 + 1);
  return data;
}

TEST_F(ReceiveTest, ADatagramCompletesAReceiveToken) {
  ReceiveSlot slot(bs(), ip4_);
  ASSERT_EQ(slot.Receive(), EFI_SUCCESS);
  PeerSendIpv4(ToUs(), UdpDatagram(7, 9, Pattern(50)));
  PeerRun(50);
  ASSERT_EQ(slot.done.count(), 1);
  EXPECT_EQ(slot.token.Status, EFI_SUCCESS);
  const EFI_IP4_RECEIVE_DATA *rx = slot.token.Packet.RxData;
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(rx->HeaderLength, 20u);
  EXPECT_EQ(rx->OptionsLength, 0u);
  // The UDP header is part of what IPv4 delivers: 8 + 50 bytes.
  EXPECT_EQ(rx->DataLength, 58u);
  EXPECT_EQ(std::memcmp(&rx->Header->SourceAddress, kPeerIp.data(), 4), 0);
  EXPECT_EQ(slot.Data(), UdpDatagram(7, 9, Pattern(50)));
}

TEST_F(ReceiveTest, EchoRequestsAreAnswered) {
  std::vector<uint8_t> data = Pattern(56);
  PeerSendIpv4(ToUs(1), IcmpMessage(8, 0, 0x1234, 1, data));
  std::vector<Ipv4View> seen = PeerRun(100);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].checksum_ok);
  EXPECT_EQ(seen[0].protocol, 1);
  EXPECT_EQ(seen[0].dst, kPeerIp);
  EXPECT_EQ(seen[0].src, kOurIp);
  // Identifier, sequence and data come back unchanged while the type goes from 8 to 0, which
  // alters the checksum as well; comparing whole messages covers all of it.
  EXPECT_EQ(seen[0].payload, IcmpMessage(0, 0, 0x1234, 1, data));
}

TEST_F(ReceiveTest, FragmentsArrivingLastFirstAreReassembled) {
  ReceiveSlot slot(bs(), ip4_);
  ASSERT_EQ(slot.Receive(), EFI_SUCCESS);
  std::vector<uint8_t> whole = Pattern(3000);
  for (int part = 2; part >= 0; --part) {
    Ipv4Fields fields = ToUs();
    fields.id = 77;
    // The offset counts units of 8 bytes and 0x2000 says that more fragments follow: part 2 goes
    // first as 250, then part 1 as 125 | 0x2000, then part 0 as 0x2000. The shared id ties them
    // together.
    fields.fragment = static_cast<uint16_t>(part * 1000 / 8 | (part < 2 ? 0x2000 : 0));
    PeerSendIpv4(fields, std::vector<uint8_t>(whole.begin() + part * 1000, whole.begin() + part * 1000 + 1000));
  }
  PeerRun(50);
  ASSERT_EQ(slot.done.count(), 1);
  EXPECT_EQ(slot.Data(), whole);
  EXPECT_EQ(slot.token.Packet.RxData->Header->Fragmentation, 0);
}

struct Malformed {
  const char *name;
  std::vector<uint8_t> packet;
};

// Each is dropped: no answer and nothing delivered; a good datagram after all of them
// still arrives.
TEST_F(ReceiveTest, MalformedDatagramsAreDroppedWithoutHarm) {
  std::vector<uint8_t> echo = IcmpMessage(8, 0, 1, 1, Pattern(16));
  auto with = [&](const std::vector<uint8_t> &packet, size_t at, uint8_t value) {
    std::vector<uint8_t> copy = packet;
    copy[at] = value;
    return copy;
  };
  std::vector<uint8_t> good_echo = Ipv4Packet(ToUs(1), echo);
  std::vector<uint8_t> bad_icmp = echo;
  bad_icmp[2] ^= 0x55;
  std::vector<uint8_t> zero_icmp = echo;
  zero_icmp[2] = zero_icmp[3] = 0;
  std::vector<uint8_t> zero_header = good_echo;
  zero_header[10] = zero_header[11] = 0;
  std::vector<uint8_t> ihl4 = with(good_echo, 0, 0x44);
  // IHL 15 claims a 60-byte header, while the whole packet has 20 + 8 + 16 = 44 bytes.
  std::vector<uint8_t> ihl15 = with(good_echo, 0, 0x4F);
  Ipv4Fields fields = ToUs(1);
  std::vector<uint8_t> long_total = Ipv4Packet(fields, echo);
  long_total[3] += 10;  // claims 10 bytes more than it carries (checksum now wrong too)
  // The header is summed again with the longer length, 54 instead of 44, so that the length is the
  // only thing wrong. With the 14 bytes of Ethernet header it needs 68, more than even a frame
  // padded to 60.
  std::vector<uint8_t> long_total_summed = long_total;
  long_total_summed[10] = long_total_summed[11] = 0;
  uint16_t sum = InternetChecksum(long_total_summed.data(), 20);
  long_total_summed[10] = static_cast<uint8_t>(sum >> 8);
  long_total_summed[11] = static_cast<uint8_t>(sum);
  Ipv4Fields df = ToUs(1);
  // Don't-fragment together with more-fragments. The echo is 24 bytes, a multiple of 8, so its
  // length gives no reason to drop it.
  df.fragment = 0x4000 | 0x2000;
  Ipv4Fields odd = ToUs(1);
  // A fragment with more to follow must carry a multiple of 8 bytes, or the next offset can't be
  // expressed; the table gives this one 13.
  odd.fragment = 0x2000;
  const std::vector<Malformed> table = {
      {"header checksum wrong", with(good_echo, 10, good_echo[10] ^ 0xFF)},
      {"header checksum field zero", zero_header},
      {"ICMP checksum wrong", Ipv4Packet(ToUs(1), bad_icmp)},
      {"ICMP checksum field zero", Ipv4Packet(ToUs(1), zero_icmp)},
      {"IHL below 5", ihl4},
      {"IHL past the packet", ihl15},
      {"total length past the frame", long_total_summed},
      {"version 6", with(good_echo, 0, 0x65)},
      {"fragment with don't-fragment", Ipv4Packet(df, echo)},
      {"more fragments, length not a multiple of 8", Ipv4Packet(odd, std::vector<uint8_t>(13, 1))},
      {"shorter than a header", std::vector<uint8_t>(good_echo.begin(), good_echo.begin() + 19)},
  };
  // These go through PeerSend because PeerSendIpv4 would build a correct header around them.
  // Running after each one lets a failure name its case.
  for (const Malformed &m : table) {
    PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, m.packet));
    EXPECT_TRUE(PeerRun(30).empty()) << m.name;
  }
  // Shows that the silence came from the drops and not from a driver that has stopped answering.
  PeerSend(EthernetFrame(kOurMac, kPeerMac, 0x0800, good_echo));
  EXPECT_EQ(PeerRun(50).size(), 1u);
}

TEST_F(ReceiveTest, AnInstanceWithAnEndlessTimeoutNeverReceives) {
  EFI_IP4_CONFIG_DATA config = StationConfig(kOurIp, kMask24);
  // Address, mask and protocol are as in SetUp, so only the timeout differs. Receive still takes
  // the token, which stays pending until the slot's destructor cancels it.
  config.ReceiveTimeout = 0xFFFFFFFF;
  ASSERT_EQ(ip4_->Configure(ip4_, &config), EFI_SUCCESS);
  ReceiveSlot slot(bs(), ip4_);
  ASSERT_EQ(slot.Receive(), EFI_SUCCESS);
  PeerSendIpv4(ToUs(), Pattern(20));
  PeerRun(50);
  EXPECT_EQ(slot.done.count(), 0);
}

TEST_F(ReceiveTest, TwoInstancesEachGetTheirOwnCopy) {
  EFI_IP4_PROTOCOL *other = Ip4Child();
  ASSERT_NE(other, nullptr);
  EFI_IP4_CONFIG_DATA any = StationConfig(kOurIp, kMask24);
  any.AcceptAnyProtocol = TRUE;
  ASSERT_EQ(ip4_->Configure(ip4_, nullptr), EFI_SUCCESS);
  ASSERT_EQ(ip4_->Configure(ip4_, &any), EFI_SUCCESS);
  ASSERT_EQ(other->Configure(other, &any), EFI_SUCCESS);
  ReceiveSlot first(bs(), ip4_), second(bs(), other);
  ASSERT_EQ(first.Receive(), EFI_SUCCESS);
  ASSERT_EQ(second.Receive(), EFI_SUCCESS);
  // Both instances have 17 as their DefaultProtocol, so AcceptAnyProtocol is what lets 99 through.
  PeerSendIpv4(ToUs(99), Pattern(40));
  PeerRun(50);
  ASSERT_EQ(first.done.count(), 1);
  ASSERT_EQ(second.done.count(), 1);
  EXPECT_EQ(first.Data(), Pattern(40));
  EXPECT_EQ(second.Data(), Pattern(40));
  // Both buffers are still held here, so differing addresses mean separate memory.
  EXPECT_NE(first.token.Packet.RxData->FragmentTable[0].FragmentBuffer,
            second.token.Packet.RxData->FragmentTable[0].FragmentBuffer);
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

class ReassemblyLifeTest : public RoutelleMachine {
 protected:
  void SetUp() override {
    RoutelleMachine::SetUp();
    BootRoutelle();
    ip4_ = ConfiguredChild();
    ASSERT_NE(ip4_, nullptr);
  }
  // Sends one 800-byte half of a 1600-byte datagram: part 0 with 0x2000, part 1 at offset 100,
  // that is 800 / 8. The bytes are all alike because the test counts completions and doesn't look
  // at the data. Two halves belong together only under the same id.
  void SendPart(int part, uint16_t id) {
    std::vector<uint8_t> whole(1600, 0x33);
    Ipv4Fields fields;
    fields.src = kPeerIp;
    fields.dst = kOurIp;
    fields.id = id;
    fields.fragment = static_cast<uint16_t>(part * 800 / 8 | (part == 0 ? 0x2000 : 0));
    PeerSendIpv4(fields, std::vector<uint8_t>(whole.begin() + part * 800, whole.begin() + part * 800 + 800));
  }
  EFI_IP4_PROTOCOL *ip4_ = nullptr;
};

TEST_F(ReassemblyLifeTest, AReassemblyThatNeverCompletesIsGoneAfterTwoMinutes) {
  ReceiveSlot slot(bs(), ip4_);
  ASSERT_EQ(slot.Receive(), EFI_SUCCESS);
  SendPart(0, 5);
  // 119 seconds stop just short of the limit; the 121 further down go just past it.
  PeerRun(119000);
  SendPart(1, 5);  // within the two minutes: completes
  PeerRun(50);
  EXPECT_EQ(slot.done.count(), 1);
  slot.Recycle();
  ReceiveSlot late(bs(), ip4_);
  ASSERT_EQ(late.Receive(), EFI_SUCCESS);
  SendPart(0, 6);
  PeerRun(121000);
  SendPart(1, 6);  // the first part was dropped with its entry
  PeerRun(50);
  EXPECT_EQ(late.done.count(), 0);
}

}  // namespace
}  // namespace nettest
