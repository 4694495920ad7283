// IPv4 address classes, mask lengths and the unicast test.
#include "efi_test/boot_services_test.h"
#include "network/ipv4_address.h"

namespace {

// Checks the IPv4 helpers on host-order numbers, which Ip builds with the first octet in the top
// byte, so Ip(10, 0, 0, 1) is 0x0A000001. The last test covers the conversion to and from the
// byte-array form.
constexpr UINT32 Ip(UINT32 a, UINT32 b, UINT32 c, UINT32 d) { return a << 24 | b << 16 | c << 8 | d; }

TEST(Ipv4Address, ClassesFollowTheLeadingBits) {
  EXPECT_EQ(ClassOfIpv4Address(Ip(10, 0, 0, 1)), 1u);
  EXPECT_EQ(ClassOfIpv4Address(Ip(172, 16, 0, 1)), 2u);
  EXPECT_EQ(ClassOfIpv4Address(Ip(198, 51, 100, 1)), 3u);
  EXPECT_EQ(ClassOfIpv4Address(Ip(224, 0, 0, 1)), 4u);
  EXPECT_EQ(ClassOfIpv4Address(Ip(255, 255, 255, 255)), 5u);
}

TEST(Ipv4Address, OnlyContiguousMasksHaveALength) {
  EXPECT_EQ(Ipv4MaskLength(0), 0u);
  EXPECT_EQ(Ipv4MaskLength(0x80000000u), 1u);
  EXPECT_EQ(Ipv4MaskLength(Ip(255, 255, 255, 0)), 24u);
  EXPECT_EQ(Ipv4MaskLength(0xFFFFFFFFu), 32u);
  // 33, one more than the longest real length, marks a mask with a gap in its ones.
  EXPECT_EQ(Ipv4MaskLength(Ip(255, 0, 255, 0)), 33u);
  EXPECT_EQ(Ipv4MaskLength(1), 33u);
}

TEST(Ipv4Address, UnicastExcludesTheNetworkAndBroadcastAddresses) {
  const UINT32 mask8 = Ip(255, 0, 0, 0);
  EXPECT_FALSE(IsIpv4Unicast(Ip(10, 0, 0, 0), mask8));
  EXPECT_FALSE(IsIpv4Unicast(Ip(10, 255, 255, 255), mask8));
  EXPECT_TRUE(IsIpv4Unicast(Ip(10, 0, 0, 1), mask8));
  // This mask leaves one host bit, and here it is set. The broadcast rule would refuse that, yet
  // the address counts as unicast.
  EXPECT_TRUE(IsIpv4Unicast(Ip(10, 0, 0, 1), Ip(255, 255, 255, 254)));
  EXPECT_FALSE(IsIpv4Unicast(Ip(10, 0, 0, 1), 0xFFFFFFFFu));
  EXPECT_FALSE(IsIpv4Unicast(0, 0));
  EXPECT_FALSE(IsIpv4Unicast(0xFFFFFFFFu, 0));
}

TEST(Ipv4Address, RecordBytesAreNetworkOrder) {
  EFI_IPv4_ADDRESS address = {{198, 51, 100, 7}};
  EXPECT_EQ(Ipv4ToHost(address), Ip(198, 51, 100, 7));
  EXPECT_EQ(Ipv4FromHost(Ip(203, 0, 113, 9)).Addr[0], 203);
}

}  // namespace
