// The banner lines come from the SMBIOS structures the platform publishes: worked out by
// hand from the table below.
#include <gtest/gtest.h>

#include <cstring>

#include "FrontPageStrings.h"
#include "base/pool.h"
#include "efi/configuration_tables.h"
#include "front_page.h"
#include "setupra_fixture.h"
#include "setupra_guids.h"
#include "smbios_walk.h"

namespace {

// These helpers store the low byte first, as SMBIOS does, and do not grow the vector: it must
// already reach past the last byte written.
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF; }
void Put64(std::vector<uint8_t> &b, size_t at, uint64_t v) { for (int i = 0; i < 8; ++i) b[at + i] = (v >> (8 * i)) & 0xFF; }

// One structure: a formatted area of Length bytes (type, length and handle filled) and its strings.
std::vector<uint8_t> Structure(uint8_t type, uint8_t length, std::vector<uint8_t> body,
                               std::vector<std::string> strings) {
  // The length must be at least 4, since the type, length and handle take the first four bytes.
  // The handle stays zero.
  std::vector<uint8_t> s(length, 0);
  s[0] = type;
  s[1] = length;
  // Body bytes start at offset 4, so {1, 2} sets offsets 4 and 5. Bytes beyond the length are
  // dropped.
  for (size_t i = 0; i < body.size() && 4 + i < s.size(); ++i) s[4 + i] = body[i];
  for (const std::string &text : strings) {
    s.insert(s.end(), text.begin(), text.end());
    s.push_back(0);
  }
  // A string set ends with two zero bytes. The last string's own NUL supplies the first one, so a
  // structure without strings needs an extra byte here.
  if (strings.empty()) s.push_back(0);
  s.push_back(0);
  return s;
}

class FrontPageBanner : public SetupraTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because it installs the HII database and locates the
    // services behind it.
    SetupraTest::SetUp();
    forms_ = BuildFrontPageFormsPackage();
    ASSERT_NE(forms_, nullptr);
    page_ = PublishPackageList(&gFrontPageFormSetGuid, nullptr, forms_, FrontPageStrings, nullptr);
    ASSERT_NE(page_, nullptr);
  }
  void TearDown() override {
    // The fixture keeps ownership of the forms package after publishing it, so it is freed here.
    FreePool(forms_);
    SetupraTest::TearDown();
  }
  // Publishes Table behind a 64-bit entry point.
  void PublishTable(const std::vector<uint8_t> &structures) {
    // The entry point stores the raw address of these bytes, so they are copied into a member that
    // outlives this call.
    table_ = structures;
    entry_.assign(0x18, 0);
    std::memcpy(entry_.data(), "_SM3_", 5);
    entry_[6] = 0x18;
    entry_[7] = 3;
    // Offset 0x0C holds the table size in bytes and 0x10 its 64-bit address.
    Put32(entry_, 0x0C, static_cast<uint32_t>(table_.size()));
    Put64(entry_, 0x10, reinterpret_cast<uintptr_t>(table_.data()));
    // The system table keeps the pointer and makes no copy, so entry_ must not be resized or
    // destroyed while the table is in use.
    ASSERT_EQ(gBS->InstallConfigurationTable(&gEfiSmbios3TableGuid, entry_.data()), EFI_SUCCESS);
  }

  UINT8 *forms_ = nullptr;
  EFI_HII_HANDLE page_ = nullptr;
  std::vector<uint8_t> table_, entry_;
};

TEST_F(FrontPageBanner, ShowsProductFirstPopulatedProcessorFirmwareAndMemory) {
  std::vector<uint8_t> all;
  auto add = [&](const std::vector<uint8_t> &s) { all.insert(all.end(), s.begin(), s.end()); };
  add(Structure(0, 0x18, {1, 2}, {"Vendor", "1.0"}));
  add(Structure(1, 0x1B, {1, 2}, {"Maker", "Hosted Board"}));  // product name is string 2
  // An empty socket first: status 0x00 at offset 24.
  std::vector<uint8_t> empty = Structure(4, 0x2A, {}, {"Unused CPU"});
  // Offset 16 holds the number of the version string and offset 22 the current speed in MHz. If
  // this socket were picked, the banner would show "Unused CPU" and 3.00 GHz.
  empty[16] = 1;
  Put16(empty, 22, 3000);
  add(empty);
  std::vector<uint8_t> cpu = Structure(4, 0x2A, {}, {"Socket", "Cortex-A72"});
  cpu[16] = 2;
  Put16(cpu, 22, 1805);  // 1.80 GHz
  // Bit 6 (0x40) marks the socket as populated, and this is what sets the structure apart from the
  // empty one.
  cpu[24] = 0x41;
  add(cpu);
  // 32-bit addresses in KiB: 0..0x3FFFFF is 4 GiB = 4096 MiB.
  std::vector<uint8_t> low = Structure(19, 0x1F, {}, {});
  Put32(low, 4, 0);
  Put32(low, 8, 0x3FFFFF);
  add(low);
  // Extended addresses in bytes: 0x100000000..0x17FFFFFFF is 2 GiB = 2048 MiB.
  std::vector<uint8_t> high = Structure(19, 0x1F, {}, {});
  // All ones in the 32-bit fields means that the range is in the 64-bit fields at offsets 15 and
  // 23.
  Put32(high, 4, 0xFFFFFFFF);
  Put32(high, 8, 0xFFFFFFFF);
  Put64(high, 15, 0x100000000ULL);
  Put64(high, 23, 0x17FFFFFFFULL);
  add(high);
  // Type 127 marks the end of the table.
  add(Structure(127, 4, {}, {}));
  PublishTable(all);

  UpdateFrontPageBanner(page_);
  // The banner texts must be the same in both languages.
  for (const char *language : {"en-US", "fr-FR"}) {
    EXPECT_EQ(String(page_, 3, language), u"Hosted Board");
    EXPECT_EQ(String(page_, 4, language), u"Cortex-A72");
    EXPECT_EQ(String(page_, 5, language), u"1.80 GHz");
    // The type 0 structure above says "1.0", so this text does not come from its version string.
    EXPECT_EQ(String(page_, 7, language), u"17.10");
    // Both ranges are added up: 4096 + 2048 = 6144.
    EXPECT_EQ(String(page_, 6, language), u"6144 MB RAM");
  }
}

TEST_F(FrontPageBanner, StringNumberZeroIsEmptyAndPastTheSetIsMissing) {
  // The product name number at offset 5 stays 0, which stands for no string, so "Maker" must not
  // show up.
  std::vector<uint8_t> all = Structure(1, 0x1B, {0}, {"Maker"});
  std::vector<uint8_t> cpu = Structure(4, 0x2A, {}, {"Only"});
  cpu[16] = 5;  // past the one string
  // Only the populated bit is set here, and that is enough for the processor to be used.
  cpu[24] = 0x40;
  all.insert(all.end(), cpu.begin(), cpu.end());
  PublishTable(all);
  UpdateFrontPageBanner(page_);
  EXPECT_EQ(String(page_, 3, "en-US"), u"");
  EXPECT_EQ(String(page_, 4, "en-US"), u"Missing String");
}

TEST_F(FrontPageBanner, AStructureCutShortIsNotRead) {
  // A memory range structure too short for its addresses adds nothing, and a table that
  // ends inside a string set stops the walk there.
  std::vector<uint8_t> all = Structure(19, 0x0B, {}, {});
  // The strings part is "Truncated" and two zeros, 11 bytes. Dropping three leaves "Truncate" with
  // no NUL, so a reader that trusts the string would run off the table.
  std::vector<uint8_t> product = Structure(1, 0x1B, {1}, {"Truncated"});
  product.resize(product.size() - 3);
  all.insert(all.end(), product.begin(), product.end());
  PublishTable(all);
  UpdateFrontPageBanner(page_);
  // The range structure has 11 bytes, but its end address takes offsets 8 to 11, so it is one byte
  // short and adds nothing to the total.
  EXPECT_EQ(String(page_, 6, "en-US"), u"0 MB RAM");
  EXPECT_EQ(String(page_, 3, "en-US"), u"");
}

struct SpeedCase {
  uint16_t mhz;
  const char16_t *text;
};
TEST(ProcessorSpeed, GigahertzWithTwoDigits) {
  // Digits are cut, not rounded: 2005 MHz is 2 GHz with 5 left over, and 5 / 10 = 0 gives 2.00.
  // The largest 16-bit value, 65535, gives 65.53.
  const SpeedCase cases[] = {{1800, u"1.80 GHz"}, {2005, u"2.00 GHz"}, {999, u"0.99 GHz"}, {65535, u"65.53 GHz"},
                             {0, u"0.00 GHz"}};
  for (const SpeedCase &c : cases) {
    CHAR16 text[32];
    FormatProcessorSpeed(c.mhz, text, sizeof text);
    EXPECT_EQ(std::u16string(text), c.text) << c.mhz;
  }
}

TEST(LanguageCodes, CodesAreCopiedWithinTheBufferAndTheCursorMovesOn) {
  // An empty code between two semicolons and a code too long for the 8-byte buffer both give an
  // empty text, and the cursor still moves past them.
  const char *list = "en;fr-FR;;averyveryverylongcode;de";
  const CHAR8 *cursor = list;
  CHAR8 buffer[8];
  const char *expected[] = {"en", "fr-FR", "", "", "de"};
  for (const char *code : expected) {
    // The fill shows that the terminator is written on each call, also for an empty code.
    std::memset(buffer, 'x', sizeof buffer);
    NextLanguageCode(&cursor, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, code);
  }
  // After the last code the cursor rests on the list's terminator and not beyond it.
  EXPECT_EQ(*cursor, 0);
}

}  // namespace
