// Damaged images are refused as a whole, with EFI_VOLUME_CORRUPTED, and never read
// outside their bytes (the sanitizer build checks the second half).
#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "database_fixture.h"
#include "database_sources.h"
#include "efi/pi_hob.h"

namespace pcdtest {
namespace {

using Image = std::vector<uint8_t>;

// The length of the image in memory: its stored bytes plus the uninitialised tail. A valid offset
// lies below it, so writing Span itself is the smallest offset past the end.
uint32_t Span(const Image &image) { return Get32(image, field::Length) + Get32(image, field::UninitDataSize); }

// One way to break an image. The what text also becomes the test's name, so it must stay unique
// after its other characters have been turned into underscores.
struct Damage {
  const char *what;
  const char *fixture;
  // Changes the DXE image in place, mostly relative to values read from it, so the damage still
  // fits when a fixture is regenerated. For the 8-byte Knob.Qword, for example, an offset of Span
  // - 4 begins inside the image and ends 4 bytes beyond it.
  std::function<void(Image &)> apply;
};

// Token indexes are positions in the DXE image's local-token table.
const Damage kDamages[] = {
    {"wrong signature", "types", [](Image &i) { i[0] ^= 0xFF; }},
    {"shorter than a header", "types", [](Image &i) { i.resize(71); }},
    {"length past the end of the section", "types",
     [](Image &i) { Put32(i, field::Length, static_cast<uint32_t>(i.size() + 1)); }},
    {"length shorter than the header", "types", [](Image &i) { Put32(i, field::Length, 71); }},
    {"length plus uninitialised size overflows", "types",
     [](Image &i) { Put32(i, field::UninitDataSize, 0xFFFFFFFF); }},
    {"local-token table past the end", "types",
     [](Image &i) { Put32(i, field::LocalTokenTable, Get32(i, field::Length) - 8); }},
    {"local-token count past the end", "types", [](Image &i) { Put16(i, field::LocalTokenCount, 0xFFFF); }},
    {"ex map past the end", "types", [](Image &i) { Put32(i, field::ExMap, Get32(i, field::Length) - 4); }},
    {"GUID table count past the end", "types", [](Image &i) { Put16(i, field::GuidTableCount, 0x1000); }},
    {"GUID table misaligned", "types", [](Image &i) { Put32(i, field::GuidTable, Get32(i, field::GuidTable) + 2); }},
    {"string table past the end", "types",
     [](Image &i) { Put32(i, field::StringTable, Get32(i, field::Length) + 1); }},
    {"size table past the end", "types", [](Image &i) { Put32(i, field::SizeTable, Get32(i, field::Length) - 2); }},
    {"SKU-id table past the end", "types", [](Image &i) { Put32(i, field::SkuIdTable, Get32(i, field::Length) - 4); }},
    {"SKU-id count past the end", "types", [](Image &i) { Put64(i, Get32(i, field::SkuIdTable), 0x100000); }},
    {"name table past the end", "types", [](Image &i) { Put32(i, field::NameTable, Get32(i, field::Length) - 4); }},
    {"more ex tokens than tokens", "types",
     [](Image &i) { Put16(i, field::ExTokenCount, Get16(i, field::LocalTokenCount) + 1); }},
    // Knob.Byte is DXE index 0, Knob.Qword index 3, Knob.Blob index 5, Knob.Label index 6.
    {"token value past the end", "types",
     [](Image &i) { Put32(i, Get32(i, field::LocalTokenTable), (TokenWord(i, 0) & ~0x00EFFFFFu) | Span(i)); }},
    {"token value straddling the end", "types",
     [](Image &i) { Put32(i, Get32(i, field::LocalTokenTable) + 12, (TokenWord(i, 3) & ~0x00EFFFFFu) | (Span(i) - 4)); }},
    {"string offset past the end", "types", [](Image &i) { Put32(i, TokenLocation(i, 6), 0x10000); }},
    {"pointer size above its maximum", "types", [](Image &i) { Put16(i, Get32(i, field::SizeTable) + 2, 17); }},
    {"ex map names token 0", "types", [](Image &i) { Put16(i, Get32(i, field::ExMap) + 4, 0); }},
    {"ex map names a token past the table", "types", [](Image &i) { Put16(i, Get32(i, field::ExMap) + 4, 18); }},
    {"ex map names a token of the other image", "types", [](Image &i) { Put16(i, Get32(i, field::ExMap) + 4, 1); }},
    {"ex map names a token without an ex number", "types",
     [](Image &i) { Put16(i, Get32(i, field::ExMap) + 4, 4); }},
    {"ex map GUID index past the table", "types", [](Image &i) { Put16(i, Get32(i, field::ExMap) + 6, 2); }},
    {"token name past the end", "types", [](Image &i) { Put32(i, Get32(i, field::NameTable), 0xFFFF); }},
    // hii: Hii.Mode is DXE index 0; its entry holds the name offset at +0, the default at
    // +4 and the GUID index at +8.
    {"HII variable name past the end", "hii", [](Image &i) { Put32(i, TokenLocation(i, 0), 0xFFFF); }},
    {"HII variable name at an odd offset", "hii",
     [](Image &i) { Put32(i, TokenLocation(i, 0), Get32(i, TokenLocation(i, 0)) + 1); }},
    {"HII default past the end", "hii", [](Image &i) { Put32(i, TokenLocation(i, 0) + 4, Span(i)); }},
    {"HII GUID index past the table", "hii", [](Image &i) { Put16(i, TokenLocation(i, 0) + 8, 0x7F); }},
    // sku: Sku.Speed is index 0; its head holds the element start and its SKU table.
    {"SKU head past the end", "sku",
     [](Image &i) { Put32(i, Get32(i, field::LocalTokenTable), (TokenWord(i, 0) & ~0x00EFFFFFu) | (Span(i) - 4)); }},
    {"SKU element past the end", "sku", [](Image &i) { Put32(i, TokenLocation(i, 0), Span(i) - 6); }},
    {"token SKU count past the end", "sku", [](Image &i) { Put64(i, Get32(i, TokenLocation(i, 0) + 4), 1000); }},
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const Damage &damage, std::ostream *out) { *out << damage.what; }

class DamagedImage : public DatabaseTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedImage, IsRefused) {
  Image dxe = ReadFixture(std::string(GetParam().fixture) + ".dxe");
  GetParam().apply(dxe);
  // The PEI image is passed on unchanged, so the refusal is caused by the damaged DXE image.
  EXPECT_EQ(Load(dxe, ReadFixture(std::string(GetParam().fixture) + ".pei")), EFI_VOLUME_CORRUPTED);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedImage, ::testing::ValuesIn(kDamages), [](const auto &info) {
  std::string name = info.param.what;
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

class ImageCheck : public DatabaseTest {};

TEST_F(ImageCheck, EveryFixtureLoads) {
  for (const char *name : {"types", "hii", "sku", "enumeration", "spaces"}) {
    EXPECT_EQ(Load(ReadFixture(std::string(name) + ".dxe"), ReadFixture(std::string(name) + ".pei")), EFI_SUCCESS)
        << name;
    // Released by hand because the next round loads again. TearDown releases once more after this,
    // so a release without a loaded database has to be harmless.
    knobstore::ReleaseConfigDatabase();
  }
  // Shows that loading and releasing gave back each pool block, the DXE copies included.
  EXPECT_EQ(LiveBlocks(), 0u);
}

TEST_F(ImageCheck, DxeImageAloneLoadsUnlessItsExMapCountsPeiTokens) {
  // These DXE images do not refer to token numbers that are shifted by PEI tokens, so they are
  // complete on their own.
  for (const char *name : {"hii", "sku", "enumeration"}) {
    EXPECT_EQ(Load(ReadFixture(std::string(name) + ".dxe"), {}), EFI_SUCCESS) << name;
    knobstore::ReleaseConfigDatabase();
  }
  // Their DXE ex maps name tokens after three (types) and four (spaces) PEI tokens.
  for (const char *name : {"types", "spaces"})
    EXPECT_EQ(Load(ReadFixture(std::string(name) + ".dxe"), {}), EFI_VOLUME_CORRUPTED) << name;
}

TEST_F(ImageCheck, UninitialisedTailOfTheDxeCopyIsZero) {
  Image dxe = ReadFixture("types.dxe");
  ASSERT_EQ(Load(dxe, ReadFixture("types.pei")), EFI_SUCCESS);
  const knobstore::DatabaseImage &copy = knobstore::gConfigDatabase.Dxe;
  // Checks the size of the tail first; if the copy had no tail, the loop below would have nothing
  // to look at.
  ASSERT_EQ(copy.Span - copy.Length, Get32(dxe, field::UninitDataSize));
  for (UINT32 at = copy.Length; at < copy.Span; ++at) EXPECT_EQ(copy.Base[at], 0) << at;
}

TEST_F(ImageCheck, DamagedPeiImageIsRefused) {
  Image pei = ReadFixture("types.pei");
  pei[0] ^= 0xFF;
  EXPECT_EQ(Load(ReadFixture("types.dxe"), pei), EFI_VOLUME_CORRUPTED);
}

TEST_F(ImageCheck, PeiImageMustHoldItsUninitialisedBytes) {
  Image pei = ReadFixture("types.pei");
  // The PEI image is used in place and not copied, so its uninitialised bytes must already be
  // present. Claiming as many of them as the whole image is long puts the span past the end of the
  // bytes given.
  Put32(pei, field::UninitDataSize, static_cast<uint32_t>(pei.size()));
  EXPECT_EQ(Load(ReadFixture("types.dxe"), pei), EFI_VOLUME_CORRUPTED);
}

TEST_F(ImageCheck, UnknownTokenTypeIsKeptButNeverRead) {
  // Token 4 is index 0 here because three PEI tokens come before it. Replacing the top four bits
  // alone leaves the location valid, so the load succeeds and it is the access that meets the
  // unknown type.
  Image dxe = ReadFixture("types.dxe");
  // Knob.Byte (token 4): type nibble 0xC is none of the known types.
  Put32(dxe, Get32(dxe, field::LocalTokenTable), (TokenWord(dxe, 0) & 0x0FFFFFFF) | 0xC0000000);
  ASSERT_EQ(Load(dxe, ReadFixture("types.pei")), EFI_SUCCESS);
  // Reads have no status to return, so the unknown type shows as 0 or a null pointer, while the
  // set can report EFI_NOT_FOUND.
  EXPECT_EQ(pcd.Get8ByNumber(4), 0);
  EXPECT_EQ(pcd.GetPtrByNumber(4), nullptr);
  EXPECT_EQ(pcd.Set8ByNumber(4, 1), EFI_NOT_FOUND);
}

// --- the hand-off block walk -------------------------------------------------------

const EFI_GUID kPeiDatabaseHob = EFI_GUID_INIT(0xea296d92, 0x0b69, 0x423c, 0x8c, 0x28, 0x33, 0xb4, 0xe0, 0xa9, 0x12, 0x68);

// Builds a hand-off block list byte by byte. Handoff comes first and End last: End stores an
// absolute address into the buffer, so adding a block afterwards could move the bytes and leave
// that address stale. The builder must also outlive the reference End returns.
class HobListBuilder {
 public:
  HobListBuilder &Handoff() {
    // Remembered so that End can fill in the end address, which is not known until the other
    // blocks are in place.
    handoff_ = bytes_.size();
    Block(EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE), {});
    return *this;
  }
  // Lays out an 8-byte header, the 16-byte GUID and the data, so 8 data bytes make a block of 32.
  // A length other than 0 is written into the header instead of the true one, to build blocks that
  // lie about their size.
  HobListBuilder &Guid(const EFI_GUID &name, std::vector<uint8_t> data, uint16_t length = 0) {
    std::vector<uint8_t> body(reinterpret_cast<const uint8_t *>(&name), reinterpret_cast<const uint8_t *>(&name) + 16);
    body.insert(body.end(), data.begin(), data.end());
    return Block(EFI_HOB_TYPE_GUID_EXTENSION, length ? length : static_cast<uint16_t>(8 + body.size()), body);
  }
  HobListBuilder &Block(uint16_t type, uint16_t length, std::vector<uint8_t> body) {
    size_t at = bytes_.size();
    // Room is made for the larger of the declared length and the real content, and the bytes not
    // filled stay zero. A declared length of 0 still takes 8 bytes for the header, so the
    // following block does not overlap it.
    bytes_.resize(at + std::max<size_t>(8 + body.size(), length == 0 ? 8 : length));
    Put16(bytes_, at, type);
    Put16(bytes_, at + 2, length);
    std::copy(body.begin(), body.end(), bytes_.begin() + at + 8);
    return *this;
  }
  // The hand-off table's end of list: the end block, or Offset from the list's start.
  std::vector<uint8_t> &End(std::optional<size_t> endAt = std::nullopt) {
    // Taken before the end block is added, so by default the address points at that block and not
    // behind it.
    size_t end = bytes_.size();
    Block(EFI_HOB_TYPE_END_OF_HOB_LIST, 8, {});
    // Written after the last append, since growing the vector may move its bytes. Offset 48 is the
    // end-of-list address in the hand-off table: 8 bytes of header, 8 for version and boot mode,
    // then four 8-byte memory addresses.
    if (handoff_) Put64(bytes_, *handoff_ + 48, reinterpret_cast<uintptr_t>(bytes_.data()) + endAt.value_or(end));
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::optional<size_t> handoff_;
};

TEST(PeiDatabaseHob, IsFoundAfterOtherBlocks) {
  HobListBuilder list;
  std::vector<uint8_t> &hobs = list.Handoff().Guid(Unknown, {1, 2, 3, 4, 5, 6, 7, 8}).Guid(kPeiDatabaseHob, {9, 8, 7, 6, 5, 4, 3, 2}).End();
  UINT8 *data = nullptr;
  UINTN size = 0;
  ASSERT_TRUE(knobstore::FindPeiDatabase(hobs.data(), &data, &size));
  // The block's length of 32 less 24 bytes of header and GUID.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(data[0], 9);
  // The result points into the list itself: past the hand-off table, the 32-byte block of the
  // other GUID and the 24 bytes before the data.
  EXPECT_EQ(data, hobs.data() + sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + 32 + 24);
}

TEST(PeiDatabaseHob, WalkStopsAtTheEnd) {
  HobListBuilder list;
  std::vector<uint8_t> &hobs = list.Handoff().Guid(Unknown, {1, 2, 3, 4, 5, 6, 7, 8}).End();
  UINT8 *data = nullptr;
  UINTN size = 0;
  EXPECT_FALSE(knobstore::FindPeiDatabase(hobs.data(), &data, &size));
  // A null list counts as one without a database.
  EXPECT_FALSE(knobstore::FindPeiDatabase(nullptr, &data, &size));
}

TEST(PeiDatabaseHob, BlockOfLengthZeroStopsTheWalk) {
  HobListBuilder list;
  // A length of 0 would keep the walk on the same block for ever, so it has to end there even
  // though a matching block follows.
  std::vector<uint8_t> &hobs = list.Handoff().Block(EFI_HOB_TYPE_UNUSED, 0, {}).Guid(kPeiDatabaseHob, {1, 2, 3, 4, 5, 6, 7, 8}).End();
  UINT8 *data = nullptr;
  UINTN size = 0;
  EXPECT_FALSE(knobstore::FindPeiDatabase(hobs.data(), &data, &size));
}

TEST(PeiDatabaseHob, BlocksPastTheHandoffEndAreNotRead) {
  UINT8 *data = nullptr;
  UINTN size = 0;
  // The hand-off table says the list ends right after it.
  HobListBuilder early;
  // The matching block is really in memory, but the end address is set to the first byte after the
  // hand-off table, so it does not belong to the list.
  std::vector<uint8_t> &a = early.Handoff().Guid(kPeiDatabaseHob, {1, 2, 3, 4, 5, 6, 7, 8}).End(sizeof(EFI_HOB_HANDOFF_INFO_TABLE));
  EXPECT_FALSE(knobstore::FindPeiDatabase(a.data(), &data, &size));
  // A block whose length runs past the end.
  HobListBuilder overlong;
  // The header claims 0x400 bytes while the list ends 40 bytes after the hand-off table. The GUID
  // matches, yet the block must not be used because its data would reach beyond the list.
  std::vector<uint8_t> &b = overlong.Handoff().Guid(kPeiDatabaseHob, {1, 2, 3, 4, 5, 6, 7, 8}, 0x400).End(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + 40);
  EXPECT_FALSE(knobstore::FindPeiDatabase(b.data(), &data, &size));
}

TEST(PeiDatabaseHob, ShortGuidBlockIsSkipped) {
  HobListBuilder list;
  // Sixteen bytes are the header and half a GUID, too few to compare. The block's length is still
  // usable for stepping on, so the walk goes past it and finds the next one.
  std::vector<uint8_t> &hobs = list.Handoff().Block(EFI_HOB_TYPE_GUID_EXTENSION, 16, {}).Guid(kPeiDatabaseHob, {7, 7, 7, 7, 7, 7, 7, 7}).End();
  UINT8 *data = nullptr;
  UINTN size = 0;
  ASSERT_TRUE(knobstore::FindPeiDatabase(hobs.data(), &data, &size));
  EXPECT_EQ(data[0], 7);
}

}  // namespace
}  // namespace pcdtest
