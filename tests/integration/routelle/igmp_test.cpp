// IGMP on the switch: reports when a group is joined, delays asked for by queries, the
// IGMPv1 querier's 400 seconds, leaves.
#include <cstring>

#include "routelle_machine.h"

namespace nettest {
namespace {

constexpr Mac kAllSystemsMac = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
constexpr Ip kGroup = {239, 1, 2, 3};

class IgmpTest : public RoutelleMachine {
 protected:
  // Each test starts with kGroup joined and both of its unsolicited reports already read, so a
  // report seen later has its cause in the test itself. Without the 10100 ms run the repeat could
  // be taken for the answer to a query.
  void SetUp() override {
    RoutelleMachine::SetUp();
    BootRoutelle();
    ip4_ = ConfiguredChild();
    ASSERT_NE(ip4_, nullptr);
    EFI_IPv4_ADDRESS group;
    std::memcpy(group.Addr, kGroup.data(), 4);
    ASSERT_EQ(ip4_->Groups(ip4_, TRUE, &group), EFI_SUCCESS);
    ASSERT_EQ(Reports(PeerRun(50)), (std::vector<uint8_t>{0x16}));
    // The unsolicited repeat ten seconds later.
    ASSERT_EQ(Reports(PeerRun(10100)), (std::vector<uint8_t>{0x16}));
  }
  // The types of the IGMP messages among frames.
  static std::vector<uint8_t> Reports(const std::vector<Ipv4View> &seen) {
    std::vector<uint8_t> types;
    for (const Ipv4View &ip : seen)
      if (ip.protocol == 2 && ip.payload.size() == 8) types.push_back(ip.payload[0]);
    return types;
  }
  void Query(uint8_t max_response, const Ip &group) {
    std::vector<uint8_t> message = {0x11, max_response, 0, 0, group[0], group[1], group[2], group[3]};
    uint16_t sum = InternetChecksum(message.data(), message.size());
    message[2] = static_cast<uint8_t>(sum >> 8);
    message[3] = static_cast<uint8_t>(sum);
    Ipv4Fields fields;
    fields.src = kPeerIp;
    fields.dst = {224, 0, 0, 1};
    fields.protocol = 2;
    fields.ttl = 1;
    PeerSend(EthernetFrame(kAllSystemsMac, kPeerMac, 0x0800, Ipv4Packet(fields, message)));
  }
  EFI_IP4_PROTOCOL *ip4_ = nullptr;
};

TEST_F(IgmpTest, AQueryWithMaxResponse25AsksForAReportInTwoSeconds) {
  Query(25, {0, 0, 0, 0});
  // The 2.5 seconds allowed count as two whole ones: nothing in the first 1500 ms, then the report
  // before 2500 ms.
  EXPECT_TRUE(Reports(PeerRun(1500)).empty());
  EXPECT_EQ(Reports(PeerRun(1000)), (std::vector<uint8_t>{0x16}));
}

TEST_F(IgmpTest, AShortQueryStillWaitsOneSecond) {
  Query(5, kGroup);
  // Half a second would round down to zero; the report must instead come between 500 and 1500 ms.
  EXPECT_TRUE(Reports(PeerRun(500)).empty());
  EXPECT_EQ(Reports(PeerRun(1000)), (std::vector<uint8_t>{0x16}));
}

TEST_F(IgmpTest, AQueryNamingTheAllSystemsGroupChangesNothing) {
  Query(25, {224, 0, 0, 1});
  // 12 seconds outlast both the 2.5 seconds asked for and the ten of an unsolicited repeat.
  EXPECT_TRUE(Reports(PeerRun(12000)).empty());
}

TEST_F(IgmpTest, AnotherHostsReportCancelsOurs) {
  Query(50, kGroup);
  std::vector<uint8_t> report = {0x16, 0, 0, 0, kGroup[0], kGroup[1], kGroup[2], kGroup[3]};
  uint16_t sum = InternetChecksum(report.data(), report.size());
  report[2] = static_cast<uint8_t>(sum >> 8);
  report[3] = static_cast<uint8_t>(sum);
  Ipv4Fields fields;
  fields.src = {198, 51, 100, 9};
  fields.dst = kGroup;
  fields.protocol = 2;
  fields.ttl = 1;
  // This has to follow the query, so that there is a pending report to cancel. The MAC is 01:00:5E
  // followed by the low 23 bits of 239.1.2.3.
  PeerSend(EthernetFrame({0x01, 0x00, 0x5E, 0x01, 0x02, 0x03}, kPeerMac, 0x0800, Ipv4Packet(fields, report)));
  EXPECT_TRUE(Reports(PeerRun(6000)).empty());
  // We did not send the last report, so leaving says nothing.
  EFI_IPv4_ADDRESS group;
  std::memcpy(group.Addr, kGroup.data(), 4);
  ASSERT_EQ(ip4_->Groups(ip4_, FALSE, &group), EFI_SUCCESS);
  EXPECT_TRUE(Reports(PeerRun(50)).empty());
}

TEST_F(IgmpTest, AfterAnIgmpV1QueryReportsAreVersionOneAndLeavingIsSilent) {
  Query(0, {0, 0, 0, 0});
  // A version 1 query leaves ten seconds for the answer, hence a run just past that. 0x12 is the
  // version 1 report.
  EXPECT_EQ(Reports(PeerRun(10100)), (std::vector<uint8_t>{0x12}));
  EFI_IPv4_ADDRESS group;
  std::memcpy(group.Addr, kGroup.data(), 4);
  ASSERT_EQ(ip4_->Groups(ip4_, FALSE, &group), EFI_SUCCESS);
  EXPECT_TRUE(Reports(PeerRun(50)).empty());
}

TEST_F(IgmpTest, GroupsAreCheckedAndLeavingEverythingTakesAll) {
  EFI_IPv4_ADDRESS group, unicast = {{198, 51, 100, 9}}, second = {{239, 9, 9, 9}};
  std::memcpy(group.Addr, kGroup.data(), 4);
  EXPECT_EQ(ip4_->Groups(ip4_, TRUE, &group), EFI_ALREADY_STARTED);
  EXPECT_EQ(ip4_->Groups(ip4_, TRUE, &unicast), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ip4_->Groups(ip4_, TRUE, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(ip4_->Groups(ip4_, TRUE, &second), EFI_SUCCESS);
  EFI_IP4_MODE_DATA mode{};
  ASSERT_EQ(ip4_->GetModeData(ip4_, &mode, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(mode.GroupCount, 2u);
  // Lets the report for the second group go out, so that the run after leaving holds only the two
  // leaves.
  PeerRun(50);
  ASSERT_EQ(ip4_->Groups(ip4_, FALSE, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Reports(PeerRun(50)), (std::vector<uint8_t>{0x17, 0x17}));
  ASSERT_EQ(ip4_->GetModeData(ip4_, &mode, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(mode.GroupCount, 0u);
}

}  // namespace
}  // namespace nettest
