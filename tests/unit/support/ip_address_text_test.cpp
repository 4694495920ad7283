// IPv4 and IPv6 addresses from text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/network_address.h"

namespace {

// The address starts as 0xEE bytes, so a parser that stores some parts before it fails is caught:
// callers compare a refused text with Untouched4.
std::vector<UINT8> V4(const char16_t *text, EFI_STATUS expected = EFI_SUCCESS) {
  EFI_IPv4_ADDRESS a = {{0xEE, 0xEE, 0xEE, 0xEE}};
  EXPECT_EQ(ConvertTextToIpv4(text, &a), expected) << std::u16string(text).size();
  return std::vector<UINT8>(a.Addr, a.Addr + 4);
}

// Uses the same 0xEE fill as V4, compared with Untouched6 when the text is refused.
std::vector<UINT8> V6(const char16_t *text, EFI_STATUS expected = EFI_SUCCESS) {
  EFI_IPv6_ADDRESS a;
  for (UINT8 &b : a.Addr) b = 0xEE;
  EXPECT_EQ(ConvertTextToIpv6(text, &a), expected);
  return std::vector<UINT8>(a.Addr, a.Addr + 16);
}

const std::vector<UINT8> Untouched4(4, 0xEE);
const std::vector<UINT8> Untouched6(16, 0xEE);

TEST(IpAddressText, Ipv4) {
  EXPECT_EQ(V4(u"192.168.0.1"), (std::vector<UINT8>{192, 168, 0, 1}));
  // A leading zero does not mean octal: "010" is 10, not 8.
  EXPECT_EQ(V4(u"010.1.1.1"), (std::vector<UINT8>{10, 1, 1, 1}));
  // The prefix length is checked and then dropped from the result; 24 passes while 33 exceeds the
  // 32 bits of an address.
  EXPECT_EQ(V4(u"10.0.0.1/24"), (std::vector<UINT8>{10, 0, 0, 1}));
  EXPECT_EQ(V4(u"192.168.0", EFI_INVALID_PARAMETER), Untouched4);
  EXPECT_EQ(V4(u"192.168.0.256", EFI_INVALID_PARAMETER), Untouched4);
  EXPECT_EQ(V4(u"10.0.0.1/33", EFI_INVALID_PARAMETER), Untouched4);
  EXPECT_EQ(V4(u"1.2.3.4 ", EFI_INVALID_PARAMETER), Untouched4);
  EXPECT_EQ(V4(u".1.2.3", EFI_INVALID_PARAMETER), Untouched4);
  // A part is checked while it is read, so no run of digits wraps into range.
  EXPECT_EQ(V4(u"4294967297.1.1.1", EFI_INVALID_PARAMETER), Untouched4);
  // 4294967320 is 2^32 + 24, so a 32-bit value that wrapped would pass as a prefix of 24.
  EXPECT_EQ(V4(u"1.2.3.4/4294967320", EFI_INVALID_PARAMETER), Untouched4);
}

TEST(IpAddressText, Ipv4EndPosition) {
  const CHAR16 *text = u"1.2.3.4,x";
  const CHAR16 *end = nullptr;
  EFI_IPv4_ADDRESS a;
  EXPECT_EQ(ParseIpv4Text(text, &end, &a), EFI_SUCCESS);
  // The address takes seven characters, so end points at the comma. ParseIpv4Text leaves what
  // follows to its caller, while ConvertTextToIpv4 refuses trailing text such as a blank.
  EXPECT_EQ(end, text + 7);
  EXPECT_EQ(ParseIpv4Text(nullptr, &end, &a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv4Text(text, &end, nullptr), EFI_INVALID_PARAMETER);
  // Too few parts give EFI_UNSUPPORTED here, but EFI_INVALID_PARAMETER through ConvertTextToIpv4.
  EXPECT_EQ(ParseIpv4Text(u"1.2", &end, &a), EFI_UNSUPPORTED);
}

TEST(IpAddressText, Ipv6) {
  std::vector<UINT8> linkLocal(16, 0);
  linkLocal[0] = 0xFE;
  linkLocal[1] = 0x80;
  linkLocal[15] = 1;
  EXPECT_EQ(V6(u"fe80::1"), linkLocal);
  std::vector<UINT8> loopback(16, 0);
  loopback[15] = 1;
  EXPECT_EQ(V6(u"::1"), loopback);
  EXPECT_EQ(V6(u"::"), std::vector<UINT8>(16, 0));
  std::vector<UINT8> prefixOnly(16, 0);
  prefixOnly[0] = 0xFE;
  prefixOnly[1] = 0x80;
  EXPECT_EQ(V6(u"fe80::"), prefixOnly) << "a zero run may end the address";
  EXPECT_EQ(V6(u"1:2:3:4:5:6:7:8"), (std::vector<UINT8>{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}));
  // Four groups are written, so "::" stands for the four missing ones: eight zero bytes between 2
  // and 7.
  EXPECT_EQ(V6(u"1:2::7:8"), (std::vector<UINT8>{0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8}));
  EXPECT_EQ(V6(u"2001:DB8::/32"), (std::vector<UINT8>{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(V6(u"fe80::1/64"), linkLocal);
  EXPECT_EQ(V6(u":1", EFI_INVALID_PARAMETER), Untouched6);
  // A second "::" is refused because the zeros could be split between the two runs in more than
  // one way.
  EXPECT_EQ(V6(u"1::2::3", EFI_INVALID_PARAMETER), Untouched6);
  // Eight written groups leave nothing for "::" to stand for.
  EXPECT_EQ(V6(u"1:2:3:4::5:6:7:8", EFI_INVALID_PARAMETER), Untouched6);
  // A group holds at most four hex digits.
  EXPECT_EQ(V6(u"12345::1", EFI_INVALID_PARAMETER), Untouched6);
  // Seven groups are too few unless a "::" fills the gap.
  EXPECT_EQ(V6(u"1:2:3:4:5:6:7", EFI_INVALID_PARAMETER), Untouched6);
  EXPECT_EQ(V6(u"1:", EFI_INVALID_PARAMETER), Untouched6);
  EXPECT_EQ(V6(u"1:::2", EFI_INVALID_PARAMETER), Untouched6);
  EXPECT_EQ(V6(u"fe80::1/129", EFI_INVALID_PARAMETER), Untouched6);
  // A slash must be followed by a number, and 129 above exceeds the 128 bits of an address.
  EXPECT_EQ(V6(u"fe80::1/", EFI_INVALID_PARAMETER), Untouched6);
  EXPECT_EQ(V6(u"1:2:3:4:5:6:7:8:", EFI_INVALID_PARAMETER), Untouched6) << "after eight groups a ':' ends it";
}

}  // namespace
