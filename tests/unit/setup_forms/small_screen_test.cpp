// Pop-up boxes on screens too small for their lines: every row written stays on the
// screen, and a box narrower than the dots cuts its lines without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_test/boot_services_test.h"
#include "forms/form_text.h"

namespace {

// A console of any size that keeps what was written where.
struct Written {
  UINTN column;
  UINTN row;
  std::u16string text;
};

UINTN gColumns = 0, gRows = 0;
UINTN gColumn = 0, gRow = 0;
std::vector<Written> gWritten;
SIMPLE_TEXT_OUTPUT_MODE gMode = {1, 0, 0x07, 0, 0, TRUE};

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text) {
  gWritten.push_back({gColumn, gRow, text});
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN, UINTN *columns, UINTN *rows) {
  *columns = gColumns;
  *rows = gRows;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN attribute) {
  gMode.Attribute = static_cast<INT32>(attribute);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN column, UINTN row) {
  gColumn = column;
  gRow = row;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gOut = {nullptr,      OutputString,      nullptr,      QueryMode, nullptr,
                                        SetAttribute, nullptr,           SetCursorPosition, EnableCursor, &gMode};

struct SmallCase {
  const char *name;
  UINTN columns, rows;
  std::vector<Written> expected;
};

const SmallCase kCases[] = {
    // Room for two columns of line and no line row: only the borders.
    {"FourByThree", 4, 3, {{0, 0, u"┌──┐"}, {0, 1, u"└──┘"}}},
    {"TwoByThree", 2, 3, {{0, 0, u"┌┐"}, {0, 1, u"└┘"}}},
    {"OneColumn", 1, 25, {}},
    {"TwoRows", 80, 2, {}},
    // Two columns inside: the line is cut, with no room for the dots.
    {"FourByFour", 4, 4, {{0, 0, u"┌──┐"}, {0, 1, u"│ab│"}, {0, 2, u"└──┘"}}},
    // Three columns inside: all of it goes to the dots.
    {"FiveByFour", 5, 4, {{0, 0, u"┌───┐"}, {0, 1, u"│...│"}, {0, 2, u"└───┘"}}},
};

class SmallScreenTest : public efitest::BootServicesTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallScreenTest, BoxStaysOnTheScreen) {
  gColumns = GetParam().columns;
  gRows = GetParam().rows;
  gWritten.clear();
  System().ConOut = &gOut;
  ASSERT_EQ(ShowPopupBox(0x17, nullptr, u"abcdef", nullptr), EFI_SUCCESS);
  System().ConOut = nullptr;
  ASSERT_EQ(gWritten.size(), GetParam().expected.size());
  for (size_t i = 0; i < gWritten.size(); ++i) {
    EXPECT_EQ(gWritten[i].column, GetParam().expected[i].column);
    EXPECT_EQ(gWritten[i].row, GetParam().expected[i].row);
    EXPECT_EQ(gWritten[i].text, GetParam().expected[i].text);
    EXPECT_LE(gWritten[i].column + gWritten[i].text.size(), gColumns);
    EXPECT_LT(gWritten[i].row, gRows);
  }
  EXPECT_EQ(gMode.Attribute, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Table, SmallScreenTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
