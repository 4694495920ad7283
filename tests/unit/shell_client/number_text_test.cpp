// Number texts as users type them: syntax, conversion, overflow and the leading '-'.
#include <gtest/gtest.h>

#include "shell/number_text.h"

namespace {

// Feeds tables of typed texts to the number parser and compares status and value row by row. One
// table covers the syntax check by itself, one covers conversion with its three outcomes, and a
// short one covers the variant that returns a bare number. A failing row is reported by its index
// in its table, so rows added at the end keep the indexes of the others. The tests share no state
// and can run in any order.
constexpr UINT64 Max = ~static_cast<UINT64>(0);

// One call of CheckNumberSyntax, with the three switches in the order of its parameters. Rows are
// filled by position and the four bools look alike, so swapping two fields would still compile and
// test something else.
struct SyntaxCase {
  const char16_t *text;
  bool forceHex;
  bool stopAtBlank;
  bool colons;
  bool expected;
};

const SyntaxCase SyntaxCases[] = {
    {u"123", false, false, false, true},
    {u"0x1F", false, false, false, true},      // "0x" selects hexadecimal
    {u"0X1f", false, false, false, true},
    {u"1F", false, false, false, false},       // hexadecimal digits need the prefix ...
    {u"1F", true, false, false, true},         // ... or the caller's forcing
    {u"x5", false, false, false, false},       // an 'x' must follow a '0'
    {u"-x5", false, false, false, false},
    {u"00x10", false, false, false, true},     // leading zeros, then the prefix
    {u"0x1G", false, false, false, false},
    {u"-5", false, false, false, true},        // one leading '-' passes
    {u"--5", false, false, false, false},
    {u"-0x1F", false, false, false, true},
    {u"12:30", false, false, true, true},
    {u"12:30", false, false, false, false},
    {u"12 34", false, true, false, true},      // stops at the blank
    {u"12 34", false, false, false, false},
    {u"", false, false, false, true},          // an empty remainder is a number
    {u"0", false, false, false, true},
    {nullptr, false, false, false, false},
};

TEST(CheckNumberSyntax, FollowsTheDigitsOfTheBase) {
  for (const SyntaxCase &c : SyntaxCases) {
    // The null row prints a length of 0, because building a std::u16string from a null pointer is
    // undefined.
    EXPECT_EQ(CheckNumberSyntax(c.text, c.forceHex, c.stopAtBlank, c.colons), c.expected)
        << (c.text ? std::u16string(c.text).size() : 0) << " characters, case index "
        << (&c - SyntaxCases);
  }
}

// The value counts only beside EFI_SUCCESS; in the error rows it is a filler 0.
struct ConversionCase {
  const char16_t *text;
  bool forceHex;
  bool stopAtBlank;
  EFI_STATUS status;
  UINT64 value;
};

// Conversion does not follow the syntax check exactly: the empty text passes there but is an
// invalid parameter here, while "1F" fails there unforced yet converts to 1 * 16 + 15 = 31.
// Sixteen F digits still fit in 64 bits; a 1 followed by sixteen hexadecimal zeros is 2^64 and
// overflows.
const ConversionCase ConversionCases[] = {
    {u"123", false, false, EFI_SUCCESS, 123},
    {u"000123", false, false, EFI_SUCCESS, 123},
    {u"0x10", false, false, EFI_SUCCESS, 16},
    {u"0x00ff", false, false, EFI_SUCCESS, 255},
    {u"1F", false, false, EFI_SUCCESS, 31},             // not decimal: taken as hexadecimal
    {u"10", true, false, EFI_SUCCESS, 16},
    {u"zz", false, false, EFI_INVALID_PARAMETER, 0},
    {u"zz", true, false, EFI_INVALID_PARAMETER, 0},
    {u"", false, false, EFI_INVALID_PARAMETER, 0},
    {u"0", false, false, EFI_SUCCESS, 0},
    {u"18446744073709551615", false, false, EFI_SUCCESS, Max},
    {u"18446744073709551616", false, false, EFI_DEVICE_ERROR, 0},   // 2^64
    {u"99999999999999999999", false, false, EFI_DEVICE_ERROR, 0},
    {u"0xFFFFFFFFFFFFFFFF", false, false, EFI_SUCCESS, Max},
    {u"0x10000000000000000", false, false, EFI_DEVICE_ERROR, 0},
    {u"  42", false, true, EFI_SUCCESS, 42},            // leading blanks, stopping at a blank
    {u"  42", false, false, EFI_INVALID_PARAMETER, 0},  // a blank is no digit otherwise
    {u"12 34", false, true, EFI_SUCCESS, 12},
    {u"0 5", false, true, EFI_SUCCESS, 0},
    {u"-5", false, false, EFI_SUCCESS, 0},              // the '-' ends the digits at once
    {u"-0x1F", false, false, EFI_SUCCESS, 0},
};

TEST(TextToUint64, ConvertsDecimalAndHexadecimal) {
  for (const ConversionCase &c : ConversionCases) {
    // No row expects 0xDEAD, so a success that leaves the output unwritten is caught.
    UINT64 value = 0xDEAD;
    EFI_STATUS status = TextToUint64(c.text, &value, c.forceHex, c.stopAtBlank);
    SCOPED_TRACE(testing::Message() << "case index " << (&c - ConversionCases));
    EXPECT_EQ(status, c.status);
    if (c.status == EFI_SUCCESS) EXPECT_EQ(value, c.value);
  }
}

// With a null output there is nowhere to store the number, so a convertible text answers
// EFI_NOT_FOUND. The two error statuses stay as they are with an output.
TEST(TextToUint64, CheckOnlyReportsSuccessAsNotFound) {
  EXPECT_EQ(TextToUint64(u"123", nullptr, FALSE, FALSE), EFI_NOT_FOUND);
  EXPECT_EQ(TextToUint64(u"zz", nullptr, FALSE, FALSE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToUint64(u"18446744073709551616", nullptr, FALSE, FALSE), EFI_DEVICE_ERROR);
}

// The whole text must convert: "12 34" is refused here, although TextToNumberOrMax takes its 12.
TEST(TextIsNumber, AcceptsOnlyWholeNumbers) {
  EXPECT_TRUE(TextIsNumber(u"123", FALSE));
  EXPECT_TRUE(TextIsNumber(u"0x1f", FALSE));
  EXPECT_FALSE(TextIsNumber(u"0x1G", FALSE));
  EXPECT_FALSE(TextIsNumber(u"12 34", FALSE));
  EXPECT_FALSE(TextIsNumber(u"18446744073709551616", FALSE));
}

// Max doubles as the error answer, so a caller cannot tell a failure from a typed
// 18446744073709551615.
struct OrMaxCase {
  const char16_t *text;
  UINT64 value;
};

const OrMaxCase OrMaxCases[] = {
    {u"12 34", 12}, {u"1F", 31}, {u"0x10", 16}, {u"7", 7}, {u"zz", Max}, {u"18446744073709551616", Max}, {u"", Max},
};

TEST(TextToNumberOrMax, GivesAllOnesOnAnyError) {
  for (const OrMaxCase &c : OrMaxCases) {
    EXPECT_EQ(TextToNumberOrMax(c.text), c.value) << "case index " << (&c - OrMaxCases);
  }
}

}  // namespace
