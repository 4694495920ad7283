// Block to string and back, with the strings worked out by hand: each VALUE is the
// block's bytes from the highest address down, two lower-case digits a byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pool.h"
#include "config_routing.h"
#include "efi_test/boot_services_test.h"

namespace {

// Calls both directions of the conversion through the protocol table. BlockToConfig takes a header
// with OFFSET and WIDTH pairs and returns a pool string with a VALUE after each pair, which Take
// copies and frees; ConfigToBlock reads such triples into the caller's buffer and reports a size
// through its in-out argument. Both set progress to a place inside the string they were given, so
// the tests compare it with that string's c_str() plus an index, and the string has to stay alive
// until then.
const std::u16string kHeader = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=7fff0400";

class BlockConfigTest : public efitest::BootServicesTest {
 protected:
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing() { return &config::gConfigRouting; }
  // Takes ownership of the text, which must not be null; the copy is made before the buffer goes
  // back.
  std::u16string Take(EFI_STRING text) {
    std::u16string result = text;
    FreePool(text);
    return result;
  }
};

const UINT8 kBlock[] = {0x01, 0x02, 0x03, 0x04, 0xaa, 0xbb};

TEST_F(BlockConfigTest, BlockToConfigGivesEachValueHighByteFirst) {
  // The last pair overlaps none of the first but reads byte 4 again, which is allowed. Bytes 4 and
  // 5 are aa and bb, so the value is bbaa, and the padded numbers 0004 and 0002 come back as they
  // were written.
  const std::u16string request = kHeader + u"&OFFSET=0&WIDTH=4&OFFSET=4&WIDTH=1&OFFSET=0004&WIDTH=0002";
  EFI_STRING config = nullptr;
  const CHAR16 *progress = nullptr;
  ASSERT_EQ(routing()->BlockToConfig(routing(), request.c_str(), kBlock, sizeof kBlock, &config, &progress),
            EFI_SUCCESS);
  EXPECT_EQ(Take(config), kHeader + u"&OFFSET=0&WIDTH=4&VALUE=04030201&OFFSET=4&WIDTH=1&VALUE=aa"
                                    u"&OFFSET=0004&WIDTH=0002&VALUE=bbaa");
  // After success progress stands on the terminator of the request.
  EXPECT_EQ(progress, request.c_str() + request.size());
}

TEST_F(BlockConfigTest, HeaderAloneGivesTheHeader) {
  EFI_STRING config = nullptr;
  const CHAR16 *progress = nullptr;
  ASSERT_EQ(routing()->BlockToConfig(routing(), kHeader.c_str(), kBlock, sizeof kBlock, &config, &progress),
            EFI_SUCCESS);
  EXPECT_EQ(Take(config), kHeader);
}

// The progress is an index into text. A fault in the header gives 0; a fault in a pair gives the
// '&' that opens the pair, even when its WIDTH is the wrong element.
struct BadRequest {
  const char *name;
  std::u16string text;
  size_t progress;  // where Progress points
  EFI_STATUS status;
};

// The pair "&OFFSET=0&WIDTH=1" is 9 + 8 = 17 characters, so + 17 is where the second element group
// starts. Offset 5 with width 2 ends at 7 in a block of 6: the text is well formed, hence
// EFI_DEVICE_ERROR. An offset of 2^64 - 1 with width 2 would wrap round to 1 and appear to fit, so
// it is refused as invalid instead. A second header is not accepted in one request.
const BadRequest kBadRequests[] = {
    {"PastTheBlock", kHeader + u"&OFFSET=0&WIDTH=1&OFFSET=5&WIDTH=2", kHeader.size() + 17, EFI_DEVICE_ERROR},
    {"MissingWidth", kHeader + u"&OFFSET=0", kHeader.size(), EFI_INVALID_PARAMETER},
    {"ZeroWidth", kHeader + u"&OFFSET=0&WIDTH=0", kHeader.size(), EFI_INVALID_PARAMETER},
    {"NotHexadecimal", kHeader + u"&OFFSET=g&WIDTH=1", kHeader.size(), EFI_INVALID_PARAMETER},
    {"NoGuidFirst", u"NAME=0041&PATH=7fff0400&OFFSET=0&WIDTH=1", 0, EFI_INVALID_PARAMETER},
    {"ShortGuid", u"GUID=7856&NAME=0041&PATH=7fff0400", 0, EFI_INVALID_PARAMETER},
    {"OddPath", u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=7fff040", 0, EFI_INVALID_PARAMETER},
    {"OffsetOverflows", kHeader + u"&OFFSET=ffffffffffffffff&WIDTH=2", kHeader.size(), EFI_INVALID_PARAMETER},
    {"SecondRequest", kHeader + u"&OFFSET=0&WIDTH=1&" + kHeader, kHeader.size() + 17, EFI_INVALID_PARAMETER},
};

class BadRequestTest : public BlockConfigTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequestTest, IsRefusedWithProgressAtTheFault) {
  EFI_STRING config = nullptr;
  const CHAR16 *progress = nullptr;
  const std::u16string &text = GetParam().text;
  EXPECT_EQ(routing()->BlockToConfig(routing(), text.c_str(), kBlock, sizeof kBlock, &config, &progress),
            GetParam().status);
  // The pair before the fault may have been good, but no partial result is handed out.
  EXPECT_EQ(config, nullptr);
  EXPECT_EQ(progress, text.c_str() + GetParam().progress);
}

INSTANTIATE_TEST_SUITE_P(Table, BadRequestTest, ::testing::ValuesIn(kBadRequests),
                         [](const auto &info) { return std::string(info.param.name); });

// Each call has a single null argument and is otherwise well formed, so the status can only come
// from that argument.
TEST_F(BlockConfigTest, NullArgumentsAreInvalid) {
  EFI_STRING config = nullptr;
  const CHAR16 *progress = nullptr;
  EXPECT_EQ(routing()->BlockToConfig(routing(), nullptr, kBlock, 1, &config, &progress), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->BlockToConfig(routing(), kHeader.c_str(), nullptr, 1, &config, &progress),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->BlockToConfig(routing(), kHeader.c_str(), kBlock, 1, nullptr, &progress),
            EFI_INVALID_PARAMETER);
  UINTN size = 1;
  UINT8 block[1];
  EXPECT_EQ(routing()->ConfigToBlock(routing(), nullptr, block, &size, &progress), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->ConfigToBlock(routing(), kHeader.c_str(), nullptr, &size, &progress), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing()->ConfigToBlock(routing(), kHeader.c_str(), block, nullptr, &progress), EFI_INVALID_PARAMETER);
}

TEST_F(BlockConfigTest, ConfigToBlockWritesEachValueLowByteFirst) {
  const std::u16string resp = kHeader + u"&OFFSET=0&WIDTH=4&VALUE=04030201&OFFSET=4&WIDTH=2&VALUE=Bb";
  // The filler 0xee makes bytes that no triple covers recognisable: bytes 6 and 7 must keep it.
  std::vector<UINT8> block(8, 0xee);
  UINTN size = block.size();
  const CHAR16 *progress = nullptr;
  ASSERT_EQ(routing()->ConfigToBlock(routing(), resp.c_str(), block.data(), &size, &progress), EFI_SUCCESS);
  // The short value fills its width with zeros in the high bytes.
  EXPECT_EQ(block, (std::vector<UINT8>{0x01, 0x02, 0x03, 0x04, 0xbb, 0x00, 0xee, 0xee}));
  // The size is still that of the whole buffer, not the 6 bytes that were written.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(progress, resp.c_str() + resp.size());
}

TEST_F(BlockConfigTest, ConfigToBlockReportsTheSizeItNeeds) {
  // The needed size is the furthest end of a triple, here 8 + 2 = 10, and not the sum of the
  // widths.
  const std::u16string resp = kHeader + u"&OFFSET=2&WIDTH=1&VALUE=11&OFFSET=8&WIDTH=2&VALUE=2222";
  std::vector<UINT8> block(4, 0xee);
  UINTN size = block.size();
  const CHAR16 *progress = nullptr;
  EXPECT_EQ(routing()->ConfigToBlock(routing(), resp.c_str(), block.data(), &size, &progress), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 10u);
  // The first triple would have fitted at offset 2, yet it is not written either: the sizes are
  // settled before the block is touched.
  EXPECT_EQ(block, std::vector<UINT8>(4, 0xee));
}

TEST_F(BlockConfigTest, ConfigToBlockRefusesMalformedTriplesAndWritesNothing) {
  // Each text starts with a good triple, so writing while parsing would show up as 0x11 in byte 0.
  const std::u16string cases[] = {
      kHeader + u"&OFFSET=0&WIDTH=1&VALUE=11&OFFSET=1&WIDTH=1&VALUE=123",  // more digits than the width
      kHeader + u"&OFFSET=0&WIDTH=1&VALUE=11&OFFSET=1&WIDTH=1",            // no value
      kHeader + u"&OFFSET=0&WIDTH=1&VALUE=11&OFFSET=1&WIDTH=1&VALUE=",     // empty value
      kHeader + u"&OFFSET=0&WIDTH=1&VALUE=11&Label=3",                     // not a triple
  };
  for (const std::u16string &resp : cases) {
    std::vector<UINT8> block(4, 0xee);
    UINTN size = block.size();
    const CHAR16 *progress = nullptr;
    EXPECT_EQ(routing()->ConfigToBlock(routing(), resp.c_str(), block.data(), &size, &progress),
              EFI_INVALID_PARAMETER);
    // "&OFFSET=0&WIDTH=1&VALUE=11" is 9 + 8 + 9 = 26 characters, so progress stands on the '&'
    // after the good triple.
    EXPECT_EQ(progress, resp.c_str() + kHeader.size() + 26);
    EXPECT_EQ(block, std::vector<UINT8>(4, 0xee));
  }
}

TEST_F(BlockConfigTest, BlockSurvivesTheRoundTrip) {
  const std::u16string request = kHeader + u"&OFFSET=1&WIDTH=3&OFFSET=5&WIDTH=1";
  EFI_STRING config = nullptr;
  const CHAR16 *progress = nullptr;
  ASSERT_EQ(routing()->BlockToConfig(routing(), request.c_str(), kBlock, sizeof kBlock, &config, &progress),
            EFI_SUCCESS);
  std::vector<UINT8> block(6, 0);
  UINTN size = block.size();
  EXPECT_EQ(routing()->ConfigToBlock(routing(), config, block.data(), &size, &progress), EFI_SUCCESS);
  // Bytes 0 and 4 were not requested, so they keep the zeros of the new block instead of the 01
  // and aa of kBlock.
  EXPECT_EQ(block, (std::vector<UINT8>{0x00, 0x02, 0x03, 0x04, 0x00, 0xbb}));
  FreePool(config);
}

}  // namespace
