// The conversions and flags of the print engine, each checked in 8-bit output, UCS-2
// output and count-only mode.
#include <gtest/gtest.h>

#include <functional>

#include "efi/status.h"
#include "print_test_helpers.h"

namespace {

// One table row. The printf arguments differ in number and type from row to row, so they live
// inside Check and not in a field.
struct Case {
  const char *Format;
  const char *Expected;
  std::function<void(const char *, const char *)> Check;
};

// The arguments are expanded inside the lambda body and evaluated when Check runs, not when the
// row is built. Locals are captured by reference, so a table must be run while they are in scope.
// __VA_OPT__ drops the comma for rows without arguments, such as plain text.
#define ROW(format, expected, ...) \
  Case { format, expected, [&](const char *f, const char *e) { ExpectFormat(f, e __VA_OPT__(, ) __VA_ARGS__); } }

void RunTable(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    // Every row shares the same check, so the trace is what names the failing format.
    SCOPED_TRACE(c.Format);
    c.Check(c.Format, c.Expected);
  }
}

// Without "l" only 32 bits are read, so -1 prints as 4294967295. Width is a minimum, and zero
// padding goes after the sign. A precision or "-" cancels the zero flag: "%05.3d" of 7 gives two
// blanks and 007. "%X" pads with zeros even without the flag, unlike "%x". "+" has no effect on
// "%u" but works on "%x", and the blank flag works on "%u". A "*" takes a UINTN ahead of the
// value, hence the casts.
TEST(PrintEngine, Integers) {
  RunTable({
      ROW("%d", "-2147483648", static_cast<INT32>(0x80000000u)),
      ROW("%u", "4294967295", -1),
      ROW("%x", "FFFFFFFF", -1),
      ROW("%lx", "FFFFFFFFFFFFFFFF", static_cast<INT64>(-1)),
      ROW("%ld", "-9223372036854775808", INT64_MIN),
      ROW("%lu", "18446744073709551615", UINT64_MAX),
      ROW("%5d", "  -42", -42),
      ROW("%-5d|", "-42  |", -42),
      ROW("%05d", "-0042", -42),
      ROW("%+d", "+7", 7),
      ROW("% d", " 7", 7),
      ROW("% +d", "+7", 7),
      ROW("%+u", "7", 7u),
      ROW("% u", " 7", 7u),
      ROW("%+x", "+1F", 31),
      ROW("%8x", "      1F", 0x1F),
      ROW("%08x", "0000001F", 0x1F),
      ROW("%8X", "0000001F", 0x1F),
      ROW("%-8X|", "1F      |", 0x1F),
      ROW("%X", "ABCDEF", 0xABCDEF),
      ROW("%x", "0", 0),
      ROW("%2d", "12345", 12345),
      ROW("%.0d", "", 0),
      ROW("%5.0d|", "     |", 0),
      ROW("%.5d", "00042", 42),
      ROW("%+.5d", "+00042", 42),
      ROW("%05.3d", "  007", 7),
      ROW("%0-8d|", "42      |", 42),
      ROW("%-08.3d|", "042     |", 42),
      ROW("%*d", "    42", static_cast<UINTN>(6), 42),
      ROW("%-*d|", "42    |", static_cast<UINTN>(6), 42),
      ROW("%.*d", "0042", static_cast<UINTN>(4), 42),
      ROW("%ld", "5000000000", static_cast<INT64>(5000000000)),
      ROW("%lX", "123456789ABCDEF0", static_cast<UINT64>(0x123456789ABCDEF0)),
  });
}

// Groups are counted from the right, so 123456 has no leading comma. Commas count towards the
// width: 1,234 is five characters and gets three blanks in a field of 8. Hexadecimal output
// ignores the flag.
TEST(PrintEngine, CommaGrouping) {
  RunTable({
      ROW("%,d", "1,234,567", 1234567),
      ROW("%,d", "-1,234", -1234),
      ROW("%,d", "0", 0),
      ROW("%,d", "123", 123),
      ROW("%,d", "1,000", 1000),
      ROW("%,d", "123,456", 123456),
      ROW("%,lu", "18,446,744,073,709,551,615", UINT64_MAX),
      ROW("%,8d", "   1,234", 1234),
      // Grouping drops the zero prefix and the precision.
      ROW("%0,8d", "   1,234", 1234),
      ROW("%,.6d", "1,234", 1234),
      ROW("%,x", "123456", 0x123456),
  });
}

// "%p" pads its width with zeros even without the zero flag, as "%X" does, and drops the sign and
// blank flags.
TEST(PrintEngine, Pointers) {
  RunTable({
      ROW("%p", "1234", reinterpret_cast<void *>(0x1234)),
      ROW("%016p", "0000000000001234", reinterpret_cast<void *>(0x1234)),
      ROW("%8p", "00001234", reinterpret_cast<void *>(0x1234)),
      ROW("%+ p", "FFFF000012345678", reinterpret_cast<void *>(0xFFFF000012345678)),
  });
}

// Precision works both ways for text: "%.3s" cuts abcdef to abc, while "%.5s" fills ab up to five
// with blanks in front. "%s" and "%S" take 16-bit text and "%a" 8-bit text, whatever the output
// width. The text shown for a null pointer obeys precision as well, giving "<nul" at 4. A NUL
// character prints as a blank.
TEST(PrintEngine, StringsAndCharacters) {
  RunTable({
      ROW("%s", "wide", u"wide"),
      ROW("%S", "wide", u"wide"),
      ROW("%a", "narrow", "narrow"),
      ROW("%.3s", "abc", u"abcdef"),
      ROW("%.5s", "   ab", u"ab"),
      ROW("%5s", "   ab", u"ab"),
      ROW("%-5s|", "ab   |", u"ab"),
      // A precision larger than the text puts blanks before it, whatever "-" says.
      ROW("%-.5a|", "   ab|", "ab"),
      ROW("%.*a", "ab", static_cast<UINTN>(2), "abcdef"),
      ROW("%.0s|", "|", u"abc"),
      ROW("%s", "<null string>", static_cast<CHAR16 *>(nullptr)),
      ROW("%a", "<null string>", static_cast<CHAR8 *>(nullptr)),
      ROW("%.4s", "<nul", static_cast<CHAR16 *>(nullptr)),
      ROW("%c", "A", static_cast<UINTN>(u'A')),
      ROW("%3c", "  A", static_cast<UINTN>(u'A')),
      ROW("%-3c|", "A  |", static_cast<UINTN>(u'A')),
      ROW("%c", " ", static_cast<UINTN>(0)),
  });
}

// A code without a name prints as eight hex digits, without the error bit: error 0x64 gives
// 00000064. The name is then treated as text, so a width of 12 puts three blanks before the nine
// characters of Not Found.
TEST(PrintEngine, StatusNames) {
  RunTable({
      ROW("%r", "Success", EFI_SUCCESS),
      ROW("%r", "Warning Unknown Glyph", EFI_WARN_UNKNOWN_GLYPH),
      ROW("%r", "Warning Stale Data", EFI_WARN_STALE_DATA),
      ROW("%r", "00000006", static_cast<EFI_STATUS>(6)),
      ROW("%r", "Load Error", EFI_LOAD_ERROR),
      ROW("%r", "Not Found", EFI_NOT_FOUND),
      ROW("%r", "Media changed", EFI_MEDIA_CHANGED),
      ROW("%r", "No mapping", EFI_NO_MAPPING),
      ROW("%r", "Time out", EFI_TIMEOUT),
      ROW("%r", "Reserved (29)", EFIERR(29)),
      ROW("%r", "End of File", EFI_END_OF_FILE),
      ROW("%r", "Compromised Data", EFI_COMPROMISED_DATA),
      ROW("%r", "00000022", EFI_IP_ADDRESS_CONFLICT),
      ROW("%r", "00000064", EFIERR(0x64)),
      ROW("%12r|", "   Not Found|", EFI_NOT_FOUND),
  });
}

// Success and the warnings fill rows 0 to 5, and error n sits at row n + 5: error 30 is row 35. A
// lost or extra row would shift every later name, which these spot checks catch.
TEST(PrintEngine, StatusNameTableRows) {
  EXPECT_STREQ(StatusNameTable[0], "Success");
  EXPECT_STREQ(StatusNameTable[5], "Warning Stale Data");
  EXPECT_STREQ(StatusNameTable[6], "Load Error");
  EXPECT_STREQ(StatusNameTable[15], "Volume Corrupt");
  EXPECT_STREQ(StatusNameTable[27], "ICMP Error");
  EXPECT_STREQ(StatusNameTable[35], "Reserved (30)");
  EXPECT_STREQ(StatusNameTable[38], "Compromised Data");
}

TEST(PrintEngine, GuidsAndTimes) {
  EFI_GUID guid = EFI_GUID_INIT(0x8b843e20, 0x8132, 0x4852, 0x90, 0xcc, 0x55, 0x1a, 0x4e, 0x4a, 0x7f, 0x1c);
  EFI_TIME time = {};
  time.Year = 2026;
  time.Month = 12;
  time.Day = 7;
  time.Hour = 9;
  // An 8-aligned array plus one byte is certain to be an odd address, so "%g" has to read the GUID
  // without assuming alignment.
  time.Minute = 5;
  // A GUID may sit at any address.
  alignas(8) UINT8 unaligned[17];
  memcpy(unaligned + 1, &guid, sizeof guid);
  RunTable({
      ROW("%g", "8B843E20-8132-4852-90CC-551A4E4A7F1C", &guid),
      ROW("%g", "8B843E20-8132-4852-90CC-551A4E4A7F1C", static_cast<void *>(unaligned + 1)),
      ROW("%g", "<null guid>", static_cast<EFI_GUID *>(nullptr)),
      ROW("%t", "12/07/2026  09:05", &time),
      ROW("%t", "<null time>", static_cast<EFI_TIME *>(nullptr)),
  });
}

// A line feed becomes a CR LF pair, and a pair already present in either order comes out as just
// one; a lone CR is left alone. An unknown conversion prints its own character. A format that ends
// inside a conversion still pads to the width read so far, so "a%5" gives five blanks after the a.
TEST(PrintEngine, LineEndsAndPlainCharacters) {
  RunTable({
      ROW("a\nb", "a\r\nb"),
      ROW("a\r\nb", "a\r\nb"),
      ROW("a\n\rb", "a\r\nb"),
      ROW("a\rb", "a\rb"),
      ROW("%%", "%"),
      ROW("100%%!", "100%!"),
      ROW("%q", "q"),
      ROW("abc%", "abc"),
      ROW("a%5", "a     "),
      ROW("%d%s%a", "1xy", 1, u"x", "y"),
  });
}

}  // namespace
