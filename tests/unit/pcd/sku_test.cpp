// SKU selection (fixture sku.toml: DXE tokens 1-8, SKU ids 0, 2 and 3).
#include <cstring>

#include "database_fixture.h"

namespace pcdtest {
namespace {

// Checks which element of a token is read, written and sized when a PCD database holds separate
// values per SKU. SetUp fills the VPD window, then each test loads the database and works through
// pcd, piPcd and info, which all reflect one current SKU. A load of the plain fixture starts at
// SKU 0. A test that wants another SKU calls SetSku after loading, and only the first accepted
// call counts, so the order of those calls matters.
class SkuSelection : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    uint8_t *vpd = VpdWindow();
    Put(vpd + 0x20, 0x2020);  // Sku.Vpd, SKU 0
    Put(vpd + 0x22, 0x2222);  // Sku.Vpd, SKU 2
  }
  static void Put(uint8_t *at, uint16_t value) { std::memcpy(at, &value, 2); }
  // A null pointer becomes the text "(null)", so a missing token fails the comparison instead of
  // crashing the test.
  std::string String(UINTN number) {
    const char *text = static_cast<const char *>(pcd.GetPtrByNumber(number));
    return text == nullptr ? "(null)" : text;
  }
  // The length is the token's current size for the current SKU, so the comparison covers value and
  // size together.
  std::vector<uint8_t> Bytes(UINTN number) {
    auto *bytes = static_cast<const uint8_t *>(pcd.GetPtrByNumber(number));
    return bytes == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(bytes, bytes + pcd.GetSizeByNumber(number));
  }
};

TEST_F(SkuSelection, DefaultSkuReadsTheElementsOfSkuZero) {
  LoadFixture("sku");
  EXPECT_EQ(info.GetSku(), 0u);
  EXPECT_EQ(pcd.Get32ByNumber(1), 100u);
  EXPECT_EQ(String(2), "a");
  EXPECT_EQ(pcd.GetSizeByNumber(2), 2u);
  EXPECT_EQ(String(3), "x");
  EXPECT_EQ(pcd.Get8ByNumber(4), 1);
  EXPECT_EQ(pcd.Get16ByNumber(5), 0x2020);
  EXPECT_EQ(pcd.Get16ByNumber(6), 11);
  EXPECT_EQ(Bytes(8), std::vector<uint8_t>{9});
}

TEST_F(SkuSelection, SetSkuSwitchesEveryTokenToItsElement) {
  LoadFixture("sku");
  pcd.SetSku(2);
  EXPECT_EQ(info.GetSku(), 2u);
  EXPECT_EQ(pcd.Get32ByNumber(1), 200u);
  EXPECT_EQ(String(2), "bcd");
  // Sizes count the terminator: "bcd" is 3 characters plus NUL, 4 bytes.
  EXPECT_EQ(pcd.GetSizeByNumber(2), 4u);
  EXPECT_EQ(String(3), "yz");
  EXPECT_EQ(pcd.GetSizeByNumber(3), 3u);
  EXPECT_EQ(pcd.Get8ByNumber(4), 2);
  EXPECT_EQ(pcd.Get16ByNumber(5), 0x2222);
  EXPECT_EQ(pcd.Get16ByNumber(6), 22);
  EXPECT_EQ(pcd.Get8ByNumber(7), 5);
}

TEST_F(SkuSelection, AbsentSkuFallsBackToTheElementAndSizeOfSkuZero) {
  LoadFixture("sku");
  pcd.SetSku(2);
  // Sku.OtherBlob has elements for SKUs 3 ({1,2,3}) and 0 ({9}); SKU 2 takes SKU 0's
  // value and SKU 0's current size together.
  EXPECT_EQ(pcd.GetSizeByNumber(8), 1u);
  EXPECT_EQ(Bytes(8), std::vector<uint8_t>{9});
}

TEST_F(SkuSelection, UnlistedSystemSkuReadsSkuZero) {
  std::vector<uint8_t> dxe = ReadFixture("sku.dxe");
  // The id is patched in the image before loading, because SetSku would refuse 5.
  Put64(dxe, field::SystemSkuId, 5);
  ASSERT_EQ(Load(dxe, {}), EFI_SUCCESS);
  EXPECT_EQ(pcd.Get32ByNumber(1), 100u);
  EXPECT_EQ(pcd.Get16ByNumber(6), 11);
}

TEST_F(SkuSelection, TokenWithoutSkuZeroOrTheCurrentSkuReadsAsNothing) {
  LoadFixture("sku");
  // Token 7 has a value for SKU 2 (5 in the test above) but none for SKU 0, so there is nothing to
  // fall back to.
  EXPECT_EQ(pcd.Get8ByNumber(7), 0);
  EXPECT_EQ(pcd.GetPtrByNumber(7), nullptr);
  EXPECT_EQ(pcd.Set8ByNumber(7, 1), EFI_NOT_FOUND);
}

TEST_F(SkuSelection, SkuIsSetOnceAndOnlyToAListedId) {
  LoadFixture("sku");
  pcd.SetSku(5);  // not in the SKU-id table
  EXPECT_EQ(info.GetSku(), 0u);
  pcd.SetSku(2);
  pcd.SetSku(3);  // already set
  EXPECT_EQ(info.GetSku(), 2u);
  // The set-once rule holds across both interfaces, and even a return to 0 is ignored.
  piPcd.SetSku(0);
  EXPECT_EQ(info.GetSku(), 2u);
}

TEST_F(SkuSelection, SetsWriteTheCurrentSkusElementOnly) {
  LoadFixture("sku");
  pcd.SetSku(2);
  ASSERT_EQ(pcd.Set32ByNumber(1, 250), EFI_SUCCESS);
  char text[] = "hello";
  UINTN size = sizeof(text);
  ASSERT_EQ(pcd.SetPtrByNumber(2, &size, text), EFI_SUCCESS);
  EXPECT_EQ(pcd.Get32ByNumber(1), 250u);
  EXPECT_EQ(String(2), "hello");
  EXPECT_EQ(pcd.GetSizeByNumber(2), 6u);
}

TEST_F(SkuSelection, EachSkuKeepsItsOwnPointerSize) {
  LoadFixture("sku");
  char text[] = "zz";
  UINTN size = sizeof(text);
  // This leaves SKU 0's size at 3, so the 4 read below can only come from SKU 2's own size.
  ASSERT_EQ(pcd.SetPtrByNumber(2, &size, text), EFI_SUCCESS);  // SKU 0's element
  pcd.SetSku(2);
  EXPECT_EQ(String(2), "bcd");
  EXPECT_EQ(pcd.GetSizeByNumber(2), 4u);
}

}  // namespace
}  // namespace pcdtest
