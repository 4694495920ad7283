// Values to text: grouping, zero fill, hexadecimal, and the limits on flags, width and
// buffer size. Expected texts worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "forms/form_text.h"

namespace {

// One row of the table: the call's arguments and what must come back. On rows that expect an
// error, text is null and the buffer is not looked at.
struct FormatCase {
  const char *name;
  UINTN flags;
  INT64 value;
  UINTN width;
  EFI_STATUS status;
  const char16_t *text;  // when it succeeds
};

// Flags combine by OR: 0x28 is 0x20 with 0x08, where grouping wins and width 8 adds no zeros,
// while 0xa0 is 0x80 with 0x20, so 0xbeef at width 6 becomes 00BEEF. Width counts the sign, so -7
// at width 4 gives -007. INT64_MIN has no positive INT64 counterpart, so negating it as a signed
// value would overflow.
const FormatCase kCases[] = {
    {"CommasEveryThreeDigits", 0x08, 1234567, 0, EFI_SUCCESS, u"1,234,567"},
    {"ZeroFillToWidth", 0x20, 5, 2, EFI_SUCCESS, u"05"},
    {"HexUpperCase", 0x80, 255, 0, EFI_SUCCESS, u"FF"},
    {"CommaAndHexTogetherAreInvalid", 0x88, 1, 0, EFI_INVALID_PARAMETER, nullptr},
    {"UnknownFlagIsInvalid", 0x02, 1, 0, EFI_INVALID_PARAMETER, nullptr},
    {"WidthAbove37IsInvalid", 0x00, 1, 38, EFI_INVALID_PARAMETER, nullptr},
    {"Width37IsAllowed", 0x20, 1, 37, EFI_SUCCESS, u"0000000000000000000000000000000000001"},
    {"LeftJustifyChangesNothing", 0x01, 42, 0, EFI_SUCCESS, u"42"},
    {"Zero", 0x00, 0, 0, EFI_SUCCESS, u"0"},
    {"NegativeDecimal", 0x00, -42, 0, EFI_SUCCESS, u"-42"},
    {"NegativeZeroFillCountsTheSign", 0x20, -7, 4, EFI_SUCCESS, u"-007"},
    {"MostNegativeValue", 0x00, INT64_MIN, 0, EFI_SUCCESS, u"-9223372036854775808"},
    {"MostNegativeValueGrouped", 0x08, INT64_MIN, 0, EFI_SUCCESS, u"-9,223,372,036,854,775,808"},
    {"NegativeHexIsTheBitPattern", 0x80, -1, 0, EFI_SUCCESS, u"FFFFFFFFFFFFFFFF"},
    {"ZeroWidthTurnsZeroFillOff", 0x20, 5, 0, EFI_SUCCESS, u"5"},
    {"CommaTurnsZeroFillOff", 0x28, 1234, 8, EFI_SUCCESS, u"1,234"},
    {"ThreeDigitsNeedNoComma", 0x08, 100, 0, EFI_SUCCESS, u"100"},
    {"FourDigitsGetOneComma", 0x08, -1000, 0, EFI_SUCCESS, u"-1,000"},
    {"HexZeroFill", 0xa0, 0xbeef, 6, EFI_SUCCESS, u"00BEEF"},
    {"DigitsAreNeverCut", 0x00, 12345, 3, EFI_BUFFER_TOO_SMALL, nullptr},
    {"SignIsNeverCut", 0x00, -123, 3, EFI_BUFFER_TOO_SMALL, nullptr},
};

class FormatValueTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatValueTest, GivesTheExpectedText) {
  const FormatCase &c = GetParam();
  CHAR16 buffer[64];
  // With no zero left in the buffer, the text compared below ends in the right place only if the
  // call wrote its own terminator.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(FormatValueToBuffer(buffer, sizeof buffer, c.flags, c.value, c.width), c.status);
  if (c.text) EXPECT_EQ(std::u16string(buffer), std::u16string(c.text));
}

// The row names become test names, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FormatValueTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FormatValueBuffer, SizeIsInBytesAndMustHoldTheNul) {
  CHAR16 buffer[4];
  // Three digits and the NUL take 4 * 2 = 8 bytes, an exact fit.
  EXPECT_EQ(FormatValueToBuffer(buffer, 8, 0, 123, 0), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buffer), u"123");
  // Seven bytes hold only three whole characters, which leaves no room for the NUL.
  EXPECT_EQ(FormatValueToBuffer(buffer, 7, 0, 123, 0), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(FormatValueToBuffer(buffer, 6, 0, 123, 0), EFI_BUFFER_TOO_SMALL);
}

TEST(FormatValueBuffer, NullBufferAndHugeSizeAreInvalid) {
  CHAR16 buffer[4];
  EXPECT_EQ(FormatValueToBuffer(nullptr, 8, 0, 1, 0), EFI_INVALID_PARAMETER);
  // The claimed size is far larger than the real array, so the call has to refuse it before it
  // writes.
  EXPECT_EQ(FormatValueToBuffer(buffer, 2000002, 0, 1, 0), EFI_INVALID_PARAMETER);
}

}  // namespace
