// Pop-up boxes on the headless grid, and the display width of texts.
#include <gtest/gtest.h>

#include <string>

#include "forms/form_text.h"
#include "forms_fixture.h"
#include "host/console.h"

namespace {

// Draws pop-up boxes on a headless console and reads the screen back, then checks in a table how
// many columns a text takes. The console is created on the core that the base fixtures provide,
// and it is released before their teardown. Box tests go through the console output of gST, while
// the width tests need no console.
class PopupBoxTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    std::string error;
    console_ = host::Console::Create(core_, {}, &error);
    ASSERT_NE(console_, nullptr) << error;
    gST = core_.SystemTable();
  }
  void TearDown() override {
    console_.reset();
    FormsTest::TearDown();
  }
  std::string Line(size_t row) { return console_->ScreenLines().at(row); }

  std::unique_ptr<host::Console> console_;
};

TEST_F(PopupBoxTest, BoxIsCentredWithBordersAndLinesCentredInIt) {
  // Attribute and cursor get unusual values first, so the checks at the end can tell that the box
  // restored them.
  gST->ConOut->SetAttribute(gST->ConOut, 0x07);
  gST->ConOut->SetCursorPosition(gST->ConOut, 3, 4);
  // A null key pointer means the box returns without waiting; the last null ends the list of
  // lines.
  ASSERT_EQ(ShowPopupBox(0x17, nullptr, u"Hello", u"World!", u"ab", nullptr), EFI_SUCCESS);
  // Width 6 on 80x25: left (80 - 6 - 2) / 2 = 36, top (25 - 3 - 3) / 2 = 9.
  const std::string pad(36, ' ');
  EXPECT_EQ(Line(9), pad + "┌──────┐");
  // Five characters in six columns leave one over, and it goes to the right.
  EXPECT_EQ(Line(10), pad + "│Hello │");
  EXPECT_EQ(Line(11), pad + "│World!│");
  EXPECT_EQ(Line(12), pad + "│  ab  │");
  EXPECT_EQ(Line(13), pad + "└──────┘");
  EXPECT_EQ(console_->AttributeAt(36, 9), 0x17);
  EXPECT_EQ(console_->AttributeAt(40, 11), 0x17);
  EXPECT_EQ(gST->ConOut->Mode->Attribute, 0x07);
  EXPECT_EQ(gST->ConOut->Mode->CursorColumn, 3);
  EXPECT_EQ(gST->ConOut->Mode->CursorRow, 4);
}

TEST_F(PopupBoxTest, LineWiderThanTheScreenEndsInDotsInsideTheScreen) {
  const std::u16string wide(100, u'A');
  // 78 columns and two borders fill the 80 of the screen.
  ASSERT_EQ(ShowPopupBox(0x17, nullptr, wide.c_str(), nullptr), EFI_SUCCESS);
  // Width 78, left 0, top (25 - 3 - 1) / 2 = 10; 75 columns of the line, then "...".
  EXPECT_EQ(Line(10), "┌" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "─"; return s; }() + "┐");
  EXPECT_EQ(Line(11), "│" + std::string(75, 'A') + "...│");
}

TEST_F(PopupBoxTest, WaitsForAKeyAndReturnsIt) {
  std::string error;
  // The key must be queued before the box opens, because the call returns once it has read one.
  ASSERT_TRUE(console_->LoadKeyScript("y{noenter}\n", &error)) << error;
  EFI_INPUT_KEY key{};
  ASSERT_EQ(ShowPopupBox(0x17, &key, u"Continue?", nullptr), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'y');
}

struct WidthCase {
  const char *name;
  std::u16string text;
  UINTN width;
  UINTN limit;
  UINTN index;
};

// The index tells how many characters fit into the limit, markers included. In the second row a
// takes 1 column, 0xFFF1 none and b 2, so limit 3 is reached at index 3.
const WidthCase kWidths[] = {
    {"Plain", u"abcd", 4, 2, 2},
    {"WideCharactersTakeTwoColumns", std::u16string{u'a', 0xFFF1, u'b', u'c', 0xFFF0, u'd'}, 6, 3, 3},
    {"MarkersTakeNoColumn", std::u16string{0xFFF0, 0xFFF1, 0xFFF0, u'x'}, 1, 1, 4},
    {"LimitAboveTheWidth", u"ab", 2, 10, 2},
};

class DisplayWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidthTest, CountsColumns) {
  // No row expects 99, so an index that was not written is noticed.
  UINTN index = 99;
  EXPECT_EQ(DisplayWidth(GetParam().text.c_str()), GetParam().width);
  // The limit affects the index alone; the returned width is still that of the whole text.
  EXPECT_EQ(DisplayWidth(GetParam().text.c_str(), GetParam().limit, &index), GetParam().width);
  EXPECT_EQ(index, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayWidthTest, ::testing::ValuesIn(kWidths),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
