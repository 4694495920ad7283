// Header bytes, option checks and ICMP classes.
#include <vector>

#include "efi_test/boot_services_test.h"
#include "ip4_records.h"

namespace ip4 {
namespace {

// Checks three independent pieces of IPv4 handling: converting a header between host fields and
// wire bytes, validating options, and sorting ICMP types into classes. The tests call the
// functions directly on local data, so they share no state and can run in any order. The header
// test writes, checks single bytes, then reads back; the others walk through tables of cases.
TEST(Ip4Header, AWrittenHeaderReadsBackAndSumsToAllOnes) {
  HostHeader header{};
  header.HeaderLength = 24;
  header.Tos = 0x10;
  header.TotalLength = 124;
  header.Id = 0xBEEF;
  header.Fragment = 0x4000;
  header.Ttl = 64;
  header.Protocol = 17;
  header.Src = 0xC6336402;
  header.Dst = 0xCB007109;
  const UINT8 options[4] = {0x94, 0x04, 0x00, 0x00};
  UINT8 bytes[24];
  WriteHeader(bytes, header, options, 4);
  // The high half is IP version 4 and the low half the length in 32-bit words: 24 / 4 = 6.
  EXPECT_EQ(bytes[0], 0x46);
  EXPECT_EQ(bytes[4], 0xBE);
  EXPECT_EQ(bytes[12], 198);
  EXPECT_EQ(bytes[20], 0x94);
  // The sum runs over the whole header including the checksum already stored by WriteHeader, hence
  // all ones.
  EXPECT_EQ(ChecksumBlock(bytes, 24), 0xFFFF);
  HostHeader read = ReadHeader(bytes);
  EXPECT_EQ(read.HeaderLength, 24);
  EXPECT_EQ(read.Id, 0xBEEF);
  EXPECT_EQ(read.Dst, 0xCB007109u);
}

// The received flag matters for source routes. With length 7 there is one address slot: pointer 8
// lies past it, so the route is finished, as a received one must be. Pointer 4 is still unused, as
// a sent one must be.
struct OptionCase {
  const char *name;
  std::vector<UINT8> options;
  bool received;
  bool valid;
};

TEST(Ip4Header, OptionsAreCheckedAsTheyWouldBeReceivedOrSent) {
  const OptionCase cases[] = {
      {"nops and end", {1, 1, 0, 0}, true, true},
      {"record route, room for one", {7, 7, 4, 0, 0, 0, 0, 0}, true, true},
      {"record route pointer not a multiple of 4", {7, 7, 5, 0, 0, 0, 0, 0}, true, false},
      {"record route length past the options", {7, 11, 4, 0, 0, 0, 0, 0}, true, false},
      {"record route length 3 + 4k broken", {7, 6, 4, 0, 0, 0, 0, 0}, true, false},
      {"unfinished source route received", {0x83, 7, 4, 0, 0, 0, 0, 0}, true, false},
      {"finished source route received", {0x89, 7, 8, 0, 0, 0, 0, 0}, true, true},
      {"fresh source route sent", {0x83, 7, 4, 0, 0, 0, 0, 0}, false, true},
      {"used source route sent", {0x83, 7, 8, 0, 0, 0, 0, 0}, false, false},
      {"router alert", {0x94, 4, 0, 0}, true, true},
      {"length below 2", {0x94, 1, 0, 0}, true, false},
      {"length past the end", {0x94, 9, 0, 0}, true, false},
      {"a lone type byte", {0x94}, true, false},
  };
  for (const OptionCase &c : cases)
    EXPECT_EQ(OptionsAreValid(c.options.data(), static_cast<UINT32>(c.options.size()), c.received) == TRUE, c.valid)
        << c.name;
}

TEST(Ip4Header, IcmpTypesFallIntoQueriesErrorsAndTheRest) {
  for (UINT8 type : {0, 8, 13, 15, 16}) EXPECT_EQ(IcmpClass(type), kIcmpQuery) << int(type);
  for (UINT8 type : {3, 4, 5, 11, 12}) EXPECT_EQ(IcmpClass(type), kIcmpError) << int(type);
  for (UINT8 type : {1, 2, 6, 7, 9, 10, 14, 17, 200}) EXPECT_EQ(IcmpClass(type), kIcmpInvalid) << int(type);
}

}  // namespace
}  // namespace ip4
