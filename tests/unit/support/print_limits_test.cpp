// Argument checks, buffer limits and count-only mode of the print engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_test_helpers.h"

namespace {

// Turns a call with plain arguments into the va_list the engine takes. The format is untyped
// because the flags decide whether it is read as 8-bit or UCS-2 text.
UINTN RunEngine(VOID *buffer, UINTN size, UINTN flags, const VOID *format, ...) {
  va_list args;
  va_start(args, format);
  UINTN n = RunFormatEngine(buffer, size, flags, format, args);
  va_end(args);
  return n;
}

constexpr UINTN Wide = FORMAT_OUTPUT_UCS2 | FORMAT_FORMAT_UCS2;

TEST(PrintLimits, SizeOneWritesOnlyTheNul) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // The returned count leaves out the NUL, so a buffer with room for nothing else gives 0.
  EXPECT_EQ(RunEngine(buffer, 1, 0, "hello"), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');
}

TEST(PrintLimits, SizeZeroWritesNothing) {
  char buffer[2] = {'x', 'x'};
  EXPECT_EQ(RunEngine(buffer, 0, 0, "hello"), 0u);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(PrintLimits, RefusedArguments) {
  char buffer[8] = {'x'};
  EXPECT_EQ(RunEngine(nullptr, 5, 0, "hello"), 0u) << "printing needs a buffer";
  EXPECT_EQ(RunEngine(buffer, 5, 0, nullptr), 0u) << "no format";
  EXPECT_EQ(RunEngine(nullptr, 0, FORMAT_COUNT_ONLY, nullptr), 0u) << "no format to count";
  EXPECT_EQ(RunEngine(buffer, FORMAT_MAX_CHARACTERS + 1, 0, "hello"), 0u) << "size above the bound";
  // A refused call leaves the buffer as it was, without even a NUL.
  EXPECT_EQ(buffer[0], 'x');
}

TEST(PrintLimits, FormatLengthBound) {
  std::string exact(FORMAT_MAX_CHARACTERS, 'a');
  std::string longer(FORMAT_MAX_CHARACTERS + 1, 'a');
  // The bound is inclusive, and a longer format is refused outright rather than cut, so its count
  // is 0.
  EXPECT_EQ(RunEngine(nullptr, 0, FORMAT_COUNT_ONLY, exact.c_str()), FORMAT_MAX_CHARACTERS);
  EXPECT_EQ(RunEngine(nullptr, 0, FORMAT_COUNT_ONLY, longer.c_str()), 0u);
  std::u16string wideLonger(FORMAT_MAX_CHARACTERS + 1, u'a');
  EXPECT_EQ(RunEngine(nullptr, 0, FORMAT_COUNT_ONLY | Wide, wideLonger.c_str()), 0u);
}

TEST(PrintLimits, TruncatesAtTheBufferEndAndTerminates) {
  char buffer[6];
  EXPECT_EQ(RunEngine(buffer, sizeof buffer, 0, "hello world"), 5u);
  EXPECT_STREQ(buffer, "hello");
  char small[4];
  EXPECT_EQ(RunEngine(small, sizeof small, 0, "%8d", 5), 3u) << "a long conversion is cut";
  EXPECT_STREQ(small, "   ");
  // The line feed expands to CR LF, but after ab only one place is left before the NUL.
  EXPECT_EQ(RunEngine(small, sizeof small, 0, "ab\n"), 3u) << "line end cut after its first character";
  EXPECT_STREQ(small, "ab\r");
}

TEST(PrintLimits, UcsBufferSizeIsInBytes) {
  CHAR16 buffer[8];
  for (CHAR16 &c : buffer) c = u'#';
  EXPECT_EQ(FormatTextBuffer(buffer, 7, u"abcdef"), 2u) << "7 bytes hold 3 characters, one for the NUL";
  EXPECT_EQ(std::u16string(buffer), u"ab");
  // The odd seventh byte is half a character and must stay unwritten.
  EXPECT_EQ(buffer[3], u'#');
}

TEST(PrintLimits, WidthsBeyondTheBufferCostNothingInCountMode) {
  // A count of 2^40 has to come from arithmetic; stepping through the padding one character at a
  // time would take far too long.
  EXPECT_EQ(MeasureV(u"%*d", static_cast<UINTN>(1) << 40, 1), static_cast<UINTN>(1) << 40);
  char buffer[16];
  // The largest UINTN as width checks that adding the padding does not wrap; the output still
  // stops at 15 characters and the NUL.
  EXPECT_EQ(RunEngine(buffer, sizeof buffer, 0, "%*d", ~static_cast<UINTN>(0), 1), 15u);
}

TEST(PrintLimits, CountOnlyMatchesPrinting) {
  EXPECT_EQ(MeasureV(u"%2d", 12345), 5u);
  EXPECT_EQ(MeasureV(u"%r", EFI_NOT_FOUND), 9u);
  // The line feed counts as two characters, as it does when printed.
  EXPECT_EQ(MeasureV(u"a\nb"), 4u);
  EXPECT_EQ(MeasureV(u""), 0u);
}

TEST(PrintLimits, CountOnlyIgnoresAnyBuffer) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(RunEngine(buffer, 0, FORMAT_COUNT_ONLY, "hello"), 5u);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(PrintLimits, NarrowOutputKeepsTheLowByteOfWideCharacters) {
  char buffer[8];
  const CHAR16 format[] = {0x0141, u'%', u's', 0};
  const CHAR16 argument[] = {0x0142, u'z', 0};
  // 0x0141 becomes 0x41, A, from the format, and 0x0142 becomes 0x42, B, from the argument, so
  // both sources are narrowed alike.
  EXPECT_EQ(RunEngine(buffer, sizeof buffer, FORMAT_FORMAT_UCS2, format, argument), 3u);
  EXPECT_EQ(std::string(buffer), "ABz");
}

TEST(PrintLimits, WideOutputWidensNarrowText) {
  CHAR16 buffer[8];
  // These bytes are negative where char is signed, and sign extension would give 0xFFE9. The size
  // of 8 is in bytes: room for four characters, of which three are used with the NUL.
  EXPECT_EQ(RunEngine(buffer, 8, FORMAT_OUTPUT_UCS2, "\xE9%a", "\xFC"), 2u);
  EXPECT_EQ(buffer[0], 0x00E9);
  EXPECT_EQ(buffer[1], 0x00FC);
  EXPECT_EQ(buffer[2], 0);
}

}  // namespace
