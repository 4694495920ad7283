// Configuration headers of the store, segment comparison and the request match.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/pool.h"
#include "forms/config_strings.h"
#include "forms_fixture.h"

namespace {

// Checks the configuration header text built for the store in three situations (no handle, a
// handle with a device path, a handle without one), then the comparisons that work on such texts.
// The expected header follows from the store set in FormsTest, so both must change together. GUID
// digits follow memory order, so 0x642237c7 reads c7372264, and each name character takes four
// digits, B being 0042. The segment table passes both texts itself and runs without the fixture.
const std::u16string kBmmHeader =
    u"GUID=c7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740061&PATH=";

// Copies the text and frees its pool block, so callers can compare without cleaning up. Null
// becomes nullopt, which equals no string, so a failed build shows as a failed expectation.
std::optional<std::u16string> Take(CHAR16 *text) {
  if (!text) return std::nullopt;
  std::u16string result = text;
  FreePool(text);
  return result;
}

class ConfigHeaderTest : public FormsTest {};

TEST_F(ConfigHeaderTest, HeaderWithoutHandleHasAnEmptyPath) {
  EXPECT_EQ(Take(BuildStoreConfigHeader(nullptr)), kBmmHeader);
}

TEST_F(ConfigHeaderTest, HeaderPathIsEveryByteOfTheDevicePathInLowerCase) {
  // PCI device 0x1F function 2, then the end node.
  static const UINT8 path[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1f, 0x7f, 0xff, 0x04, 0x00};
  // A null handle makes the install call create a new one.
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                          const_cast<UINT8 *>(path)),
            EFI_SUCCESS);
  EXPECT_EQ(Take(BuildStoreConfigHeader(handle)), kBmmHeader + u"01010600021f7fff0400");
}

TEST_F(ConfigHeaderTest, HandleWithoutDevicePathGivesNoHeader) {
  EFI_HANDLE handle = nullptr;
  static const UINT8 marker = 0;
  // A handle exists through its protocols, so an unrelated one is installed to get a valid handle
  // that has no device path.
  ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &kBmmGuid, EFI_NATIVE_INTERFACE, const_cast<UINT8 *>(&marker)),
            EFI_SUCCESS);
  // This differs from passing no handle at all, which still gives a header with an empty path.
  EXPECT_EQ(BuildStoreConfigHeader(handle), nullptr);
}

struct SegmentCase {
  const char *name;
  const char16_t *a;
  const char16_t *b;
  bool equal;
};

// What counts is the text from the start tag up to the end tag: the first row differs after PATH
// and is still equal. A tag missing on one side makes the pair unequal.
const SegmentCase kSegments[] = {
    {"SameSegment", u"GUID=ab&NAME=01&PATH=00", u"GUID=ab&NAME=01&PATH=ff", true},
    {"DifferentValue", u"GUID=ab&NAME=01&PATH=00", u"GUID=ab&NAME=02&PATH=00", false},
    {"DifferentLength", u"GUID=ab&NAME=0100&PATH=00", u"GUID=ab&NAME=01&PATH=00", false},
    {"CaseMatters", u"GUID=ab&NAME=0a&PATH=00", u"GUID=ab&NAME=0A&PATH=00", false},
    {"MissingEndTag", u"GUID=ab&NAME=01", u"GUID=ab&NAME=01&PATH=00", false},
    {"MissingStartTag", u"GUID=ab&PATH=00", u"GUID=ab&NAME=01&PATH=00", false},
};

class SegmentTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentTest, ComparesTheNameSegment) {
  EXPECT_EQ(CompareConfigSegment(GetParam().a, GetParam().b, u"&NAME=", u"&PATH="), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentTest, ::testing::ValuesIn(kSegments),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConfigHeaderTest, RequestMatchesTheStoreByGuidAndName) {
  EXPECT_TRUE(IsConfigRequestForStore(
      u"GUID=c7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740061&PATH=0101&OFFSET=0&WIDTH=2"));
  // Another store name (BmmDatb).
  EXPECT_FALSE(IsConfigRequestForStore(
      u"GUID=c7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740062&PATH=0101"));
  // Another GUID.
  EXPECT_FALSE(IsConfigRequestForStore(
      u"GUID=d7372264d4352d47836512e0ccf27a22&NAME=0042006d006d0044006100740061&PATH=0101"));
  // A request that stops after the GUID has no name to compare, so a matching GUID alone is not
  // enough.
  EXPECT_FALSE(IsConfigRequestForStore(u"GUID=c7372264d4352d47836512e0ccf27a22"));
  EXPECT_FALSE(IsConfigRequestForStore(nullptr));
}

}  // namespace
