// IPv4 and IPv6 addresses from text, and the link-local test.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "efi_test/case_names.h"
#include "support/network_address.h"
#include "support/network_services.h"

namespace {

using V4 = std::array<uint8_t, 4>;
using V6 = std::array<uint8_t, 16>;

struct V4Case {
  const char *name;
  const char16_t *text;
  std::optional<V4> parsed;  // nullopt: EFI_UNSUPPORTED
  size_t end;                // characters consumed
  bool converts;             // ConvertTextToIpv4 accepts it
};

class Ipv4TextTest : public ::testing::TestWithParam<V4Case> {};

// Each row runs through both functions. The end column is compared only when the row parses, so
// failing rows carry a 0 that nothing reads.
TEST_P(Ipv4TextTest, ParsesAsTheRulesSay) {
  const V4Case &c = GetParam();
  EFI_IPv4_ADDRESS address = {{0xEE, 0xEE, 0xEE, 0xEE}};
  const CHAR16 *end = nullptr;
  EFI_STATUS status = ParseIpv4Text(c.text, &end, &address);
  if (c.parsed) {
    // This has to be an ASSERT, since end may still be null after a failure and the subtraction
    // below would mean nothing.
    ASSERT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(V4({address.Addr[0], address.Addr[1], address.Addr[2], address.Addr[3]}), *c.parsed);
    // Both pointers are to 16-bit characters, so the difference counts characters and not bytes.
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end);
  } else {
    EXPECT_EQ(status, EFI_UNSUPPORTED);
    EXPECT_EQ(V4({address.Addr[0], address.Addr[1], address.Addr[2], address.Addr[3]}), V4({0xEE, 0xEE, 0xEE, 0xEE}));
  }
  EFI_IPv4_ADDRESS converted;
  EXPECT_EQ(ConvertTextToIpv4(c.text, &converted), c.converts ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
}

const V4Case kV4Cases[] = {
    {"Plain", u"192.168.0.1", V4{192, 168, 0, 1}, 11, true},
    {"ThreeParts", u"192.168.0", std::nullopt, 0, false},
    {"PartAbove255", u"192.168.0.256", std::nullopt, 0, false},
    {"LeadingZeros", u"010.1.1.1", V4{10, 1, 1, 1}, 9, true},
    {"Prefix", u"10.0.0.1/24", V4{10, 0, 0, 1}, 11, true},
    {"PrefixAbove32", u"10.0.0.1/33", std::nullopt, 0, false},
    {"SecondPrefix", u"10.0.0.1/24/8", V4{10, 0, 0, 1}, 13, true},
    {"TrailingBlank", u"1.2.3.4 ", V4{1, 2, 3, 4}, 7, false},
    // A part whose digits would wrap a 32-bit value back into range.
    {"WrapsPast32Bits", u"4294967297.1.1.1", std::nullopt, 0, false},
    {"WrapsInLastPart", u"1.1.1.4294967297", std::nullopt, 0, false},
    {"PrefixWraps", u"1.1.1.1/4294967297", std::nullopt, 0, false},
    {"NoDigit", u"1..1.1", std::nullopt, 0, false},
    {"Empty", u"", std::nullopt, 0, false},
    {"Letters", u"a.b.c.d", std::nullopt, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Texts, Ipv4TextTest, ::testing::ValuesIn(kV4Cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct V6Case {
  const char *name;
  const char16_t *text;
  std::optional<V6> parsed;
};

class Ipv6TextTest : public ::testing::TestWithParam<V6Case> {};

TEST_P(Ipv6TextTest, ParsesAsTheRulesSay) {
  const V6Case &c = GetParam();
  EFI_IPv6_ADDRESS address;
  const CHAR16 *end = nullptr;
  EFI_STATUS status = ParseIpv6Text(c.text, &end, &address);
  // A refused text is checked by status alone; unlike the IPv4 test, nothing is asked of the
  // address.
  if (!c.parsed) {
    EXPECT_EQ(status, EFI_UNSUPPORTED);
    return;
  }
  ASSERT_EQ(status, EFI_SUCCESS);
  V6 bytes;
  std::copy(std::begin(address.Addr), std::end(address.Addr), bytes.begin());
  EXPECT_EQ(bytes, *c.parsed);
  // Reaching the terminator means the prefix was consumed too. This holds because no accepted row
  // has trailing text; such a row would need an end column as in V4Case.
  EXPECT_EQ(*end, 0);
}

// A "::" stands for the groups that are missing: "fe80::1" gives two, so six zero groups fill the
// middle. With eight groups written out there is none left for it to stand for, and with seven and
// no "::" the address is short. A prefix such as "/32" is range checked but leaves the sixteen
// bytes as they are.
const V6Case kV6Cases[] = {
    {"LinkLocal", u"fe80::1", V6{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"Loopback", u"::1", V6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"EightGroups", u"1:2:3:4:5:6:7:8", V6{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {"WithPrefix", u"2001:db8::/32", V6{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"SingleColonStart", u":1", std::nullopt},
    {"TwoZeroRuns", u"1::2::3", std::nullopt},
    {"EightGroupsAndZeroRun", u"1:2:3:4::5:6:7:8", std::nullopt},
    {"FiveDigits", u"12345::1", std::nullopt},
    {"SevenGroups", u"1:2:3:4:5:6:7", std::nullopt},
    {"PrefixAbove128", u"fe80::1/129", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Texts, Ipv6TextTest, ::testing::ValuesIn(kV6Cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AddressTextTest, NullArgumentsAreRefused) {
  EFI_IPv4_ADDRESS v4;
  EFI_IPv6_ADDRESS v6;
  EXPECT_EQ(ParseIpv4Text(nullptr, nullptr, &v4), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv4Text(u"1.2.3.4", nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv6Text(nullptr, nullptr, &v6), EFI_INVALID_PARAMETER);
  // Conversion wants the whole text used up, so a trailing blank is refused while a prefix, being
  // part of the syntax, is accepted.
  EXPECT_EQ(ConvertTextToIpv6(u"fe80::1 ", &v6), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertTextToIpv6(u"fe80::1/64", &v6), EFI_SUCCESS);
}

struct LinkLocalCase {
  const char16_t *text;
  bool link_local;
};

class LinkLocalTest : public ::testing::TestWithParam<LinkLocalCase> {};

// All of the first 64 bits count. "fe80:0:0:1::1" fails on its fourth group alone, "fe81::1" on
// its second byte, and "fe80::ffff:ffff:ffff:ffff" passes because it differs only in the low half.
TEST_P(LinkLocalTest, IsTheFe80Slash64Prefix) {
  EFI_IPv6_ADDRESS address;
  ASSERT_EQ(ConvertTextToIpv6(GetParam().text, &address), EFI_SUCCESS);
  EXPECT_EQ(IsIpv6LinkLocal(&address), GetParam().link_local ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Addresses, LinkLocalTest,
                         ::testing::Values(LinkLocalCase{u"fe80::1", true}, LinkLocalCase{u"fe80:0:0:1::1", false},
                                           LinkLocalCase{u"fe81::1", false},
                                           LinkLocalCase{u"fe80::ffff:ffff:ffff:ffff", true},
                                           LinkLocalCase{u"::1", false}),
                         efi_test::NameBy<&LinkLocalCase::text>);

}  // namespace
