// The wrappers: a new pool string grown piece by piece, and the console line.
#include <gtest/gtest.h>

#include <memory>

#include "fake_boot_services.h"
#include "print_test_helpers.h"

namespace {

using PrintWrappers = FakeFirmware;
using PoolText = std::unique_ptr<CHAR16, PoolFree>;

TEST_F(PrintWrappers, AppendFormattedStartsANewString) {
  PoolText s(AppendFormatted(nullptr, u"x%d", 5));
  ASSERT_TRUE(s);
  EXPECT_EQ(std::u16string(s.get()), u"x5");
}

// Both smart pointers free their own block, so the old string has to survive the call: freeing it
// inside would make first release it a second time. 255 under %x gives FF, upper case and without
// a prefix.
TEST_F(PrintWrappers, AppendFormattedKeepsTheOldString) {
  PoolText first(AppendFormatted(nullptr, u"ab"));
  PoolText second(AppendFormatted(first.get(), u"%s-%x", u"cd", 255));
  ASSERT_TRUE(second);
  EXPECT_EQ(std::u16string(first.get()), u"ab") << "the old string is neither freed nor changed";
  EXPECT_EQ(std::u16string(second.get()), u"abcd-FF");
}

TEST_F(PrintWrappers, AppendFormattedOfAnEmptyText) {
  // An empty result is still an allocated string holding just the terminator, which keeps nullptr
  // free to mean failure.
  PoolText s(AppendFormatted(nullptr, u""));
  ASSERT_TRUE(s);
  EXPECT_EQ(s.get()[0], 0);
}

TEST_F(PrintWrappers, AppendFormattedFailsWhenMemoryRunsOut) {
  FailAllocationAfter(0);
  EXPECT_EQ(AppendFormatted(u"ab", u"cd"), nullptr);
}

TEST_F(PrintWrappers, AppendFormattedRefusesTextsBeyondTheEngineBound) {
  // The engine cannot write such a text; the old string alone must not pass for the result.
  EXPECT_EQ(AppendFormatted(u"ab", u"%*d", static_cast<UINTN>(FORMAT_MAX_CHARACTERS), 1), nullptr);
}

TEST_F(PrintWrappers, PrintToConsoleCutsAt320Characters) {
  std::u16string text(400, u'y');
  // The result counts the characters kept after the cut, 320, and not the 400 that the format
  // asked for.
  EXPECT_EQ(PrintToConsole(u"%s", text.c_str()), 320u);
  EXPECT_EQ(ConsoleText(), std::u16string(320, u'y'));
}

TEST_F(PrintWrappers, PrintToConsoleWritesTheFormattedLine) {
  // The newline goes out as carriage return and line feed, and both are counted: 9 for "Not Found"
  // plus 2 is 11.
  EXPECT_EQ(PrintToConsole(u"%r\n", EFI_NOT_FOUND), 11u);
  EXPECT_EQ(ConsoleText(), u"Not Found\r\n");
}

TEST_F(PrintWrappers, PrintToConsoleWithoutConsoleStillCounts) {
  RemoveConsole();
  // A missing console is no failure, so the count is 3, whereas a console that fails gives 0.
  EXPECT_EQ(PrintToConsole(u"abc"), 3u);
}

TEST_F(PrintWrappers, PrintToConsoleFailures) {
  FailConsole();
  EXPECT_EQ(PrintToConsole(u"abc"), 0u) << "an OutputString failure makes the result 0";
  FailAllocationAfter(0);
  EXPECT_EQ(PrintToConsole(u"abc"), 0u);
}

}  // namespace
