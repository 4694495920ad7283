// Text to number (blanks, prefix, overflow, end pointer, bound) and number to text.
#include "base/number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text is narrow, so one table serves both character widths; the UCS-2 check widens it first.
struct ParseCase {
  std::string text;
  EFI_STATUS status;
  UINT64 value;
  UINTN end;  // characters consumed, as an offset from the start
};

const UINT64 AllOnes = 0xFFFFFFFFFFFFFFFFull;

// On overflow the value stays at the maximum and the remaining digits are still consumed, so the
// status alone tells 2^64 from 2^64 - 1. Leading zeros do not count toward overflow: 22 zeros and
// 20 digits end at 42. Without a digit the end is the very start, before any blanks, while "
// \t42abc" ends at 3 blanks + 2 digits = 5.
const std::vector<ParseCase> DecimalCases = {
    {"0", EFI_SUCCESS, 0, 1},
    {"123", EFI_SUCCESS, 123, 3},
    {"  \t42abc", EFI_SUCCESS, 42, 5},
    {"12 34", EFI_SUCCESS, 12, 2},
    {"18446744073709551615", EFI_SUCCESS, AllOnes, 20},            // 2^64 - 1
    {"18446744073709551616", EFI_UNSUPPORTED, AllOnes, 20},        // 2^64
    {"99999999999999999999", EFI_UNSUPPORTED, AllOnes, 20},
    {std::string(22, '0') + "18446744073709551615", EFI_SUCCESS, AllOnes, 42},
    {"0x10", EFI_SUCCESS, 0, 1},
    {"", EFI_NOT_FOUND, 0, 0},
    {"   ", EFI_NOT_FOUND, 0, 0},
    {"-5", EFI_NOT_FOUND, 0, 0},
};

// A prefix counts only when a hex digit follows it. In "0x" and "0xg" the '0' is the whole number
// and the end is at the 'x', offset 1. In "  0x10g" the end is 2 blanks + 2 for the prefix + 2
// digits = 6.
const std::vector<ParseCase> HexCases = {
    {"FF", EFI_SUCCESS, 0xFF, 2},
    {"0xff", EFI_SUCCESS, 0xFF, 4},
    {"0XaBc", EFI_SUCCESS, 0xABC, 5},
    {"  0x10g", EFI_SUCCESS, 0x10, 6},
    {"FFFFFFFFFFFFFFFF", EFI_SUCCESS, AllOnes, 16},                // 2^64 - 1
    {"0xFFFFFFFFFFFFFFFF", EFI_SUCCESS, AllOnes, 18},
    {"10000000000000000", EFI_UNSUPPORTED, AllOnes, 17},           // 2^64
    {"0x10000000000000000", EFI_UNSUPPORTED, AllOnes, 19},
    {std::string(20, '0') + "1", EFI_SUCCESS, 1, 21},
    {"0x", EFI_SUCCESS, 0, 1},
    {"0xg", EFI_SUCCESS, 0, 1},
    {"x10", EFI_NOT_FOUND, 0, 0},
    {"g", EFI_NOT_FOUND, 0, 0},
};

// Turns each char into one CHAR16, which is right for the ASCII text in these tables.
std::u16string Widen(const std::string &text) { return std::u16string(text.begin(), text.end()); }

void CheckUcs2(const std::vector<ParseCase> &cases, EFI_STATUS (*parse)(const CHAR16 *, const CHAR16 **, UINT64 *)) {
  for (const ParseCase &c : cases) {
    std::u16string text = Widen(c.text);
    const CHAR16 *end = nullptr;
    // 7 is not an expected value in either table, so a parser that stores nothing on failure is
    // caught.
    UINT64 value = 7;
    EXPECT_EQ(parse(text.c_str(), &end, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    // The end pointer points into the text passed in, so the difference is the number of
    // characters consumed.
    EXPECT_EQ(static_cast<UINTN>(end - text.c_str()), c.end) << c.text;
  }
}

// The same checks on the narrow text, which needs no conversion.
void CheckAscii(const std::vector<ParseCase> &cases, EFI_STATUS (*parse)(const CHAR8 *, const CHAR8 **, UINT64 *)) {
  for (const ParseCase &c : cases) {
    const CHAR8 *end = nullptr;
    UINT64 value = 7;
    EXPECT_EQ(parse(c.text.c_str(), &end, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(static_cast<UINTN>(end - c.text.c_str()), c.end) << c.text;
  }
}

TEST(TextToNumber, Decimal) {
  CheckUcs2(DecimalCases, StrDecimalToUint64);
  CheckAscii(DecimalCases, AsciiStrDecimalToUint64);
}

TEST(TextToNumber, Hexadecimal) {
  CheckUcs2(HexCases, StrHexToUint64);
  CheckAscii(HexCases, AsciiStrHexToUint64);
}

TEST(TextToNumber, UintnFormsAgree) {
  UINTN value = 0;
  // A null end pointer is accepted here: a caller that does not need the position can leave it
  // out.
  EXPECT_EQ(StrDecimalToUintn(u"65536", nullptr, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 65536u);
  EXPECT_EQ(AsciiStrHexToUintn("0x8000", nullptr, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x8000u);
}

TEST(TextToNumber, NullArgumentsAreRefused) {
  UINT64 value = 7;
  // Both outputs start with other values to show that a refused call resets them, the end pointer
  // to null because there is no text to point into.
  const CHAR16 *end = u"x";
  EXPECT_EQ(StrDecimalToUint64(nullptr, &end, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(end, nullptr);
  // The pointer for the value is missing as well as the end pointer, and the call is refused
  // although the text is valid.
  EXPECT_EQ(StrHexToUint64(u"1", nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST(TextToNumber, DigitsAtTheBoundParseAndPastItAreRefused) {
  // 999999 zeros and one digit make exactly 1000000 characters, all of them consumed.
  std::string atBound = std::string(999999, '0') + "7";
  UINT64 value = 0;
  const CHAR8 *end = nullptr;
  EXPECT_EQ(AsciiStrDecimalToUint64(atBound.c_str(), &end, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(static_cast<UINTN>(end - atBound.c_str()), 1000000u);

  // One digit too many is reported as an invalid parameter, not as overflow. The value goes from
  // the 7 of the previous parse to 0, and the end points to the start of the text.
  std::u16string overBound(1000001, u'0');
  const CHAR16 *wideEnd = nullptr;
  EXPECT_EQ(StrHexToUint64(overBound.c_str(), &wideEnd, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(wideEnd, overBound.c_str());
}

TEST(NumberToText, Decimal) {
  struct Case {
    UINT64 value;
    // Capacity in characters with the terminator: 12345 needs 6, and the largest value, with its
    // 20 digits, needs 21.
    UINTN count;
    EFI_STATUS status;
    std::string text;
  } cases[] = {
      {0, 2, EFI_SUCCESS, "0"},
      {0, 1, EFI_BUFFER_TOO_SMALL, ""},
      {12345, 6, EFI_SUCCESS, "12345"},  // exactly full
      {12345, 5, EFI_BUFFER_TOO_SMALL, ""},
      {AllOnes, 21, EFI_SUCCESS, "18446744073709551615"},
      {AllOnes, 20, EFI_BUFFER_TOO_SMALL, ""},
  };
  for (const Case &c : cases) {
    // The extra element reveals a write past the capacity. A number that does not fit leaves an
    // empty string, not its first digits.
    std::vector<CHAR16> wide(c.count + 1, u'X');
    EXPECT_EQ(Uint64ToDecimalStr(c.value, wide.data(), c.count), c.status);
    EXPECT_EQ(std::u16string(wide.data()), Widen(c.text));
    EXPECT_EQ(wide[c.count], u'X');
    std::vector<CHAR8> narrow(c.count + 1, 'X');
    EXPECT_EQ(Uint64ToAsciiDecimalStr(c.value, narrow.data(), c.count), c.status);
    EXPECT_EQ(std::string(narrow.data()), c.text);
  }
}

TEST(NumberToText, SignedDecimal) {
  struct Case {
    INT64 value;
    // The sign takes a place too: INT64_MIN needs 1 + 19 digits + terminator = 21, INT64_MAX 20.
    // The magnitude of INT64_MIN, 2^63, does not fit in an INT64, so it cannot be obtained by
    // simply negating the value.
    UINTN count;
    EFI_STATUS status;
    std::string text;
  } cases[] = {
      {-1, 3, EFI_SUCCESS, "-1"},
      {-1, 2, EFI_BUFFER_TOO_SMALL, ""},
      {42, 3, EFI_SUCCESS, "42"},
      {INT64_MIN, 21, EFI_SUCCESS, "-9223372036854775808"},
      {INT64_MIN, 20, EFI_BUFFER_TOO_SMALL, ""},
      {INT64_MAX, 20, EFI_SUCCESS, "9223372036854775807"},
  };
  for (const Case &c : cases) {
    std::vector<CHAR16> wide(c.count, u'X');
    EXPECT_EQ(Int64ToDecimalStr(c.value, wide.data(), c.count), c.status);
    EXPECT_EQ(std::u16string(wide.data()), Widen(c.text));
    std::vector<CHAR8> narrow(c.count, 'X');
    EXPECT_EQ(Int64ToAsciiDecimalStr(c.value, narrow.data(), c.count), c.status);
    EXPECT_EQ(std::string(narrow.data()), c.text);
  }
}

TEST(NumberToText, HexadecimalInUpperCaseWithMinimumDigits) {
  struct Case {
    UINT64 value;
    // Short numbers are padded with zeros to this width, longer ones are not cut: 0x12345 with a
    // minimum of 2 keeps its five digits. The largest possible minimum must be reported as too
    // small a buffer; adding 1 to it for the terminator would wrap to 0 and seem to fit.
    UINTN minimumDigits;
    UINTN count;
    EFI_STATUS status;
    std::string text;
  } cases[] = {
      {0xABCDEF, 0, 7, EFI_SUCCESS, "ABCDEF"},
      {0x1, 4, 5, EFI_SUCCESS, "0001"},
      {0x12345, 2, 6, EFI_SUCCESS, "12345"},
      {0, 0, 2, EFI_SUCCESS, "0"},
      {AllOnes, 0, 17, EFI_SUCCESS, "FFFFFFFFFFFFFFFF"},
      {AllOnes, 0, 16, EFI_BUFFER_TOO_SMALL, ""},
      {1, AllOnes, 10, EFI_BUFFER_TOO_SMALL, ""},
  };
  for (const Case &c : cases) {
    // The vector has exactly the stated capacity, and a refused conversion must still terminate it
    // at index 0 for the comparison with an empty string to work.
    std::vector<CHAR16> wide(c.count, u'X');
    EXPECT_EQ(Uint64ToHexStr(c.value, c.minimumDigits, wide.data(), c.count), c.status);
    EXPECT_EQ(std::u16string(wide.data()), Widen(c.text));
    std::vector<CHAR8> narrow(c.count, 'X');
    EXPECT_EQ(Uint64ToAsciiHexStr(c.value, c.minimumDigits, narrow.data(), c.count), c.status);
    EXPECT_EQ(std::string(narrow.data()), c.text);
  }
}

TEST(NumberToText, NoBufferIsRefused) {
  CHAR16 text[4] = u"abc";
  EXPECT_EQ(Uint64ToDecimalStr(1, nullptr, 4), EFI_INVALID_PARAMETER);
  // With a capacity of 0 there is no room even for a terminator, so the text must stay as it was,
  // unlike the case of a buffer that is merely too small.
  EXPECT_EQ(Uint64ToDecimalStr(1, text, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(text[0], u'a');
}

}  // namespace
