// Picking the current values or one alternative out of a multi-part response.
#include <gtest/gtest.h>

#include <string>

#include "base/pool.h"
#include "config_routing.h"
#include "efi_test/boot_services_test.h"

namespace {

// Store "A" of 12345678-9ABC-DEF0-0123-456789ABCDEF and store "B" of the same GUID.
const std::u16string kA = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0041&PATH=7fff0400";
// NAME holds the store name as four hexadecimal digits a character, so 0042 is "B". GUID and PATH
// equal those of kA, which leaves the name as the only difference.
const std::u16string kB = u"GUID=78563412bc9af0de0123456789abcdef&NAME=0042&PATH=7fff0400";
// The header spells the GUID as its bytes lie in memory: the first three fields are little-endian,
// so 0x12345678 becomes 78563412 and 0x9abc becomes bc9a, and the last eight bytes keep their
// order.
constexpr EFI_GUID kGuid = EFI_GUID_INIT(0x12345678, 0x9abc, 0xdef0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef);
// Only the last byte differs from kGuid, so a comparison that stops early would take them for
// equal.
constexpr EFI_GUID kOther = EFI_GUID_INIT(0x12345678, 0x9abc, 0xdef0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xee);
// An end node of type 7f, subtype ff and length 4; PATH=7fff0400 is these four bytes in order.
const UINT8 kEndPath[] = {0x7f, 0xff, 0x04, 0x00};

// Parts without ALTCFG hold current values. The five VALUEs differ, so a result shows which part
// it came from, and "B" has no alternative 1, which the table below relies on.
const std::u16string kResponse = kA + u"&OFFSET=0&WIDTH=1&VALUE=05" +                 //
                                 u"&" + kA + u"&ALTCFG=0000&OFFSET=0&WIDTH=1&VALUE=01" +  //
                                 u"&" + kA + u"&ALTCFG=0001&OFFSET=0&WIDTH=1&VALUE=02" +  //
                                 u"&" + kB + u"&OFFSET=0&WIDTH=1&VALUE=07" +              //
                                 u"&" + kB + u"&ALTCFG=0000&OFFSET=0&WIDTH=1&VALUE=00";

struct AltCase {
  const char *name;
  const EFI_GUID *guid;
  const char16_t *store;
  bool with_path;
  int alt;  // -1: the current values
  EFI_STATUS status;
  std::u16string expected;
};

// The expected text is the header and the body of the chosen part with its ALTCFG element taken
// out. A null GUID, store or path matches every part, so with alternative 0 the part of "A" wins
// over that of "B" by coming first.
const AltCase kCases[] = {
    {"StandardDefaultsOfA", &kGuid, u"A", true, 0, EFI_SUCCESS, kA + u"&OFFSET=0&WIDTH=1&VALUE=01"},
    {"ManufacturingDefaultsOfA", &kGuid, u"A", true, 1, EFI_SUCCESS, kA + u"&OFFSET=0&WIDTH=1&VALUE=02"},
    {"CurrentValuesOfA", &kGuid, u"A", true, -1, EFI_SUCCESS, kA + u"&OFFSET=0&WIDTH=1&VALUE=05"},
    {"CurrentValuesOfB", &kGuid, u"B", false, -1, EFI_SUCCESS, kB + u"&OFFSET=0&WIDTH=1&VALUE=07"},
    {"AnyStoreTakesTheFirst", nullptr, nullptr, false, 0, EFI_SUCCESS, kA + u"&OFFSET=0&WIDTH=1&VALUE=01"},
    {"NoSuchAlternative", &kGuid, u"B", true, 1, EFI_NOT_FOUND, u""},
    {"NoSuchStore", &kGuid, u"C", true, 0, EFI_NOT_FOUND, u""},
    {"OtherGuid", &kOther, nullptr, false, 0, EFI_NOT_FOUND, u""},
};

class AltConfigTest : public efitest::BootServicesTest, public ::testing::WithParamInterface<AltCase> {};

TEST_P(AltConfigTest, PicksTheMatchingPart) {
  const AltCase &c = GetParam();
  // For -1 this becomes 0xFFFF, but that value is not used: the call then passes a null pointer,
  // which asks for the current values.
  const UINT16 alt = static_cast<UINT16>(c.alt);
  EFI_STRING result = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = &config::gConfigRouting;
  EXPECT_EQ(routing->GetAltConfig(routing, kResponse.c_str(), c.guid, c.store,
                                  c.with_path ? reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kEndPath) : nullptr,
                                  c.alt < 0 ? nullptr : &alt, &result),
            c.status);
  if (c.status == EFI_SUCCESS) {
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::u16string(result), c.expected);
    // The result is a pool string that belongs to the caller.
    FreePool(result);
  } else {
    EXPECT_EQ(result, nullptr);
  }
}

// The case names become test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, AltConfigTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

class AltConfigFormsTest : public efitest::BootServicesTest {};

TEST_F(AltConfigFormsTest, HeaderDigitsMatchInEitherCase) {
  const std::u16string upper = u"GUID=78563412BC9AF0DE0123456789ABCDEF&NAME=0041&PATH=7FFF0400&ALTCFG=0000&A=1";
  const UINT16 alt = 0;
  EFI_STRING result = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = &config::gConfigRouting;
  ASSERT_EQ(routing->GetAltConfig(routing, upper.c_str(), &kGuid, u"A",
                                  reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kEndPath), &alt, &result),
            EFI_SUCCESS);
  // The digits match whatever their case, but the result keeps the spelling of the response.
  EXPECT_EQ(std::u16string(result), u"GUID=78563412BC9AF0DE0123456789ABCDEF&NAME=0041&PATH=7FFF0400&A=1");
  FreePool(result);
}

TEST_F(AltConfigFormsTest, MalformedResponsesAreInvalid) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL *routing = &config::gConfigRouting;
  const UINT16 alt = 0;
  EFI_STRING result = nullptr;
  // One text has no header, one has a GUID of a single byte, and one has an ALTCFG of two digits
  // where the valid responses carry four.
  const std::u16string texts[] = {u"OFFSET=0", u"GUID=12&NAME=&PATH=", kA + u"&ALTCFG=00"};
  for (const std::u16string &text : texts) {
    EXPECT_EQ(routing->GetAltConfig(routing, text.c_str(), nullptr, nullptr, nullptr, &alt, &result),
              EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(routing->GetAltConfig(routing, nullptr, nullptr, nullptr, nullptr, &alt, &result), EFI_INVALID_PARAMETER);
  EXPECT_EQ(routing->GetAltConfig(routing, kResponse.c_str(), nullptr, nullptr, nullptr, &alt, nullptr),
            EFI_INVALID_PARAMETER);
}

}  // namespace
