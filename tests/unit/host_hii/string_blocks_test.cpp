// Every string block form a package may hold, read back by id through GetString.
#include "hii_fixture.h"

namespace {

// Registers a package list whose one string package holds the blocks of a table row, then looks up
// one id and compares text and status. Ids are not stored in the blocks: they count up from 1 as
// blocks are walked, so a row tests both the decoding of a block and how far it moves the count. A
// second table feeds damaged lists to the same registration call, which must refuse them and leave
// the database empty. Two small helpers overwrite length fields in otherwise finished bytes to
// produce some of that damage.
struct BlockCase {
  const char *name;
  Bytes blocks;
  // Worked out from the blocks before it: in Skip2, "one" takes id 1, the skip takes 2 to 301, and
  // the next string is therefore 302. A duplicate block takes an id of its own, a font or
  // extension block takes none.
  EFI_STRING_ID id;
  std::optional<std::u16string> expected;  // nullopt: EFI_NOT_FOUND
};

// HiiTest already brings the googletest base class, so only the parameter interface is added here;
// TestWithParam would bring in a second one.
class StringBlocksTest : public HiiTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(StringBlocksTest, ReadsTheStringOfEachId) {
  const BlockCase &c = GetParam();
  EFI_HII_HANDLE handle = Register(PackageList(kListA, {StringPackage("en-US", c.blocks)}));
  ASSERT_NE(handle, nullptr);
  // Starts as success so that the EFI_NOT_FOUND check below can pass only if the lookup really
  // wrote a status.
  EFI_STATUS status = EFI_SUCCESS;
  std::optional<std::u16string> text = Get(handle, "en-US", c.id, &status);
  if (c.expected) {
    EXPECT_EQ(status, EFI_SUCCESS);
    // Both sides are optionals, so a lookup that returned no text fails here without being
    // dereferenced.
    EXPECT_EQ(text, c.expected);
  } else {
    EXPECT_EQ(status, EFI_NOT_FOUND);
  }
}

// SCSU bytes below are worked out by hand from Unicode Technical Standard #6: window 0
// starts at U+0080 by default, so 0xE9 is U+00E9; SQU (0x0E) quotes one big-endian
// character; SCU (0x0F) switches to pairs of bytes until UC0 (0xE0); SD1 (0x19) with
// 0x08 moves window 1 to 0x0400 (Cyrillic), where 0x80 + 0x10 is U+0410.
const BlockCase kBlockCases[] = {
    {"Ucs2First", Join({Ucs2(u"one"), Ucs2(u"two"), End()}), 1, u"one"},
    {"Ucs2Second", Join({Ucs2(u"one"), Ucs2(u"two"), End()}), 2, u"two"},
    {"PastTheLast", Join({Ucs2(u"one"), End()}), 2, std::nullopt},
    {"IdZero", Join({Ucs2(u"one"), End()}), 0, std::nullopt},
    {"Skip1", Join({Skip1(3), Ucs2(u"four"), End()}), 4, u"four"},
    {"Skip1Gap", Join({Skip1(3), Ucs2(u"four"), End()}), 2, std::nullopt},
    {"Skip2", Join({Ucs2(u"one"), Skip2(300), Ucs2(u"three hundred two"), End()}), 302, u"three hundred two"},
    {"Ucs2Font", Join({FontBlock(1, 19, 0, u"sys"), Ucs2Font(1, u"styled"), End()}), 1, u"styled"},
    {"StringsUcs2", Join({{0x16}, U16(2), Text(u"a"), Text(u"b"), End()}), 2, u"b"},
    {"StringsUcs2Font", Join({{0x17, 1}, U16(2), Text(u"a"), Text(u"b"), End()}), 1, u"a"},
    {"Duplicate", Join({Ucs2(u"same"), {0x20}, U16(1), End()}), 2, u"same"},
    {"Ext1Ignored", Join({{0x30, 0x77, 5, 0xAA, 0xBB}, Ucs2(u"after"), End()}), 1, u"after"},
    {"Ext4Ignored", Join({{0x32, 0x77}, U32(7), {0xCC}, Ucs2(u"after"), End()}), 1, u"after"},
    {"EndStopsTheIds", Join({Ucs2(u"one"), End(), Ucs2(u"ignored")}), 2, std::nullopt},
    {"ScsuAscii", Join({{0x10}, {'h', 'i', 0}, End()}), 1, u"hi"},
    {"ScsuLatin1Window", Join({{0x10}, {'c', 'a', 'f', 0xE9, 0}, End()}), 1, u"caf\u00e9"},
    {"ScsuQuoteUnicode", Join({{0x10}, {'x', 0x0E, 0x20, 0xAC, 0}, End()}), 1, u"x\u20ac"},
    {"ScsuUnicodeMode", Join({{0x10}, {0x0F, 0x4E, 0x2D, 0x65, 0x87, 0xE0, '!', 0}, End()}), 1, u"\u4e2d\u6587!"},
    {"ScsuDefineWindow", Join({{0x10}, {0x19, 0x08, 0x90, 0}, End()}), 1, u"\u0410"},
    {"ScsuStringsFont", Join({{0x13, 2}, U16(2), {'a', 0, 'b', 0}, End()}), 2, u"b"},
};

// The row's name becomes the test's suffix, as in
// Blocks/StringBlocksTest.ReadsTheStringOfEachId/Skip1. Names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Blocks, StringBlocksTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct MalformedCase {
  const char *name;
  // The whole list and not just the blocks, because some rows damage the package header or the
  // list header.
  Bytes list;
};

class MalformedPackageTest : public HiiTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPackageTest, IsRefusedWithNothingRegistered) {
  EFI_HII_HANDLE handle = nullptr;
  EXPECT_EQ(Register(GetParam().list, &handle), EFI_INVALID_PARAMETER);
  // A size of 0 with no buffer would draw EFI_BUFFER_TOO_SMALL if a list were present, so
  // EFI_NOT_FOUND shows that the refused list left nothing behind.
  UINTN size = 0;
  EXPECT_EQ(db()->ListPackageLists(db(), EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr), EFI_NOT_FOUND);
}

// Replaces the length a list declares while its real bytes stay as they are. The field lies at
// offset 16, behind the GUID, so the list must hold at least 20 bytes. The argument is a copy, and
// the caller's list is unchanged.
Bytes WithLength(Bytes list, uint32_t length) {
  Bytes field = U32(length);
  std::copy(field.begin(), field.end(), list.begin() + 16);
  return list;
}

Bytes PackageHeaderLength(Bytes package, uint32_t length) {
  // A package header packs a 24-bit length and the type into one little-endian word. Byte 3 is
  // read back first to keep the type; 4000 gives A0 0F 00 and then the type. A length of 2^24 or
  // more would spill into the type.
  Bytes field = U32(length | static_cast<uint32_t>(package[3]) << 24);
  std::copy(field.begin(), field.end(), package.begin());
  return package;
}

// The headers built by hand add up to their declared length, so that only the intended field is
// wrong. HeaderSizePastPackage has 12 + 34 + 3 = 49 bytes but a header size of 200. NoLanguage has
// 12 + 35 + 1 = 48, and its header size of 47 leaves room for just the NUL of an empty language.
const MalformedCase kMalformedCases[] = {
    {"UnknownBlockType", PackageList(kListA, {StringPackage("en-US", Join({{0x50}, End()}))})},
    {"UnterminatedText", PackageList(kListA, {StringPackage("en-US", {0x14, 'a', 0})})},
    {"NoEndBlock", PackageList(kListA, {StringPackage("en-US", Ucs2(u"x"))})},
    {"DuplicateOfLaterId", PackageList(kListA, {StringPackage("en-US", Join({{0x20}, U16(5), End()}))})},
    {"ExtLengthPastPackage", PackageList(kListA, {StringPackage("en-US", Join({{0x31, 0x77}, U16(400), End()}))})},
    {"ScsuReservedTag", PackageList(kListA, {StringPackage("en-US", Join({{0x10, 0x0C, 'a', 0}, End()}))})},
    {"HeaderSizePastPackage",
     PackageList(kListA, {Join({U32(49 | 0x04u << 24), U32(200), U32(200), Bytes(34, 0), {'e', 'n', 0}})})},
    {"NoLanguage", PackageList(kListA, {Join({U32(48 | 0x04u << 24), U32(47), U32(47), Bytes(35, 0), {0x00}})})},
    {"PackagePastList",
     PackageList(kListA, {PackageHeaderLength(Package(EFI_HII_PACKAGE_FORMS, {1, 2, 3, 4}), 4000)})},
    {"ShortGuidPackage", PackageList(kListA, {Package(EFI_HII_PACKAGE_TYPE_GUID, {1, 2, 3})})},
    {"ListShorterThanHeader", WithLength(PackageList(kListA, {}), 10)},
};

INSTANTIATE_TEST_SUITE_P(Malformed, MalformedPackageTest, ::testing::ValuesIn(kMalformedCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
