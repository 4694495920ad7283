// Simple Text Output on the grid: modes, wrapping, scrolling, control characters,
// attributes, the cursor and the glyphs it can show.
#include "console_fixture.h"

namespace {

// These tests open a console through the ConsoleTest fixture, drive it through the Simple Text
// Output function pointers and compare the result with the Mode record, the grid and the
// transcript. Two tables feed parameterized suites, one for the mode list that goes with a
// machine's screen size and one for the answers of TestString. The other tests are short scripts
// in which each step starts from the cursor and colours the previous step left. Options must be
// filled in before Open, and out() and console_ are used only after it.
struct ModeCase {
  const char *what;
  uint32_t columns, rows;  // the machine's screen
  std::vector<std::pair<UINTN, UINTN>> modes;
  INT32 start;
};

// 80x25 and 80x50 are offered on every machine, even one of 60x20. 100x31 and 128x40 need both
// dimensions to fit: 200x35 gets 100x31 but not 128x40, because 35 rows are fewer than 40. The
// machine's own size comes last unless it is listed already, so 128x40 appears once. The start is
// the index of that own size, except that the 80x50 and 60x20 machines start in mode 0.
const ModeCase kModeCases[] = {
    {"standard 80x25", 80, 25, {{80, 25}, {80, 50}}, 0},
    {"machine of 80x50", 80, 50, {{80, 25}, {80, 50}}, 0},
    {"wider machine", 100, 31, {{80, 25}, {80, 50}, {100, 31}}, 2},
    {"big machine", 132, 60, {{80, 25}, {80, 50}, {100, 31}, {128, 40}, {132, 60}}, 4},
    {"machine of 128x40", 128, 40, {{80, 25}, {80, 50}, {100, 31}, {128, 40}}, 3},
    {"wide but low machine", 200, 35, {{80, 25}, {80, 50}, {100, 31}, {200, 35}}, 3},
    {"taller only", 80, 30, {{80, 25}, {80, 50}, {80, 30}}, 2},
    {"smaller machine", 60, 20, {{80, 25}, {80, 50}}, 0},
};

class ModeTest : public ConsoleTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, OffersTheModesAndStartsInTheMachineSize) {
  const ModeCase &c = GetParam();
  host::ConsoleOptions options;
  options.columns = c.columns;
  options.rows = c.rows;
  Open(options);
  // The count is asserted first, so that the loop below never compares lists of different lengths.
  ASSERT_EQ(out()->Mode->MaxMode, static_cast<INT32>(c.modes.size()));
  EXPECT_EQ(out()->Mode->Mode, c.start);
  for (size_t m = 0; m < c.modes.size(); ++m) {
    UINTN columns = 0, rows = 0;
    ASSERT_EQ(out()->QueryMode(out(), m, &columns, &rows), EFI_SUCCESS) << m;
    EXPECT_EQ(columns, c.modes[m].first);
    EXPECT_EQ(rows, c.modes[m].second);
  }
  UINTN columns = 0, rows = 0;
  // Mode numbers run from 0 to MaxMode - 1, so the size of the list is the first number out of
  // range.
  EXPECT_EQ(out()->QueryMode(out(), c.modes.size(), &columns, &rows), EFI_UNSUPPORTED);
  // The grid follows the start mode and not the machine: a 60x20 machine has 25 lines here.
  EXPECT_EQ(console_->ScreenLines().size(), c.modes[c.start].second);
}

// Googletest wants unique names without spaces, and the labels have spaces, so they go through
// CaseName.
INSTANTIATE_TEST_SUITE_P(Console, ModeTest, ::testing::ValuesIn(kModeCases),
                         [](const auto &info) { return CaseName(info.param.what); });

TEST_F(ConsoleTest, SetModeClearsAndHomesTheCursor) {
  Open();
  Print(u"hello");
  // Mode 1 is 80x50. The text printed before gives the clear something to remove.
  ASSERT_EQ(out()->SetMode(out(), 1), EFI_SUCCESS);
  EXPECT_EQ(out()->Mode->Mode, 1);
  EXPECT_EQ(out()->Mode->CursorColumn, 0);
  EXPECT_EQ(out()->Mode->CursorRow, 0);
  EXPECT_EQ(console_->ScreenLines().size(), 50u);
  EXPECT_EQ(Line(0), "");
  // Two modes exist by default, so 2 is out of range; the refused call must leave mode 1 in force.
  EXPECT_EQ(out()->SetMode(out(), 2), EFI_UNSUPPORTED);
  EXPECT_EQ(out()->Mode->Mode, 1);
}

TEST_F(ConsoleTest, LongTextWrapsAtTheLastColumn) {
  Open();
  // 85 characters are 80 on row 0 and 5 on row 1, which leaves the cursor in column 5.
  Print(std::u16string(85, u'x').c_str());
  EXPECT_EQ(Line(0), std::string(80, 'x'));
  EXPECT_EQ(Line(1), "xxxxx");
  EXPECT_EQ(out()->Mode->CursorColumn, 5);
  EXPECT_EQ(out()->Mode->CursorRow, 1);

  // Filling a row exactly leaves the cursor at the start of the next.
  ASSERT_EQ(out()->SetCursorPosition(out(), 0, 3), EFI_SUCCESS);
  Print(std::u16string(80, u'y').c_str());
  EXPECT_EQ(out()->Mode->CursorColumn, 0);
  EXPECT_EQ(out()->Mode->CursorRow, 4);
}

TEST_F(ConsoleTest, TextScrollsAtTheBottomAndTheTranscriptKeepsIt) {
  Open();
  // '@' comes just before 'A', so i from 1 to 26 gives the lines A to Z.
  for (int i = 1; i <= 26; ++i) Print((u"line " + std::u16string(1, static_cast<char16_t>(u'@' + i)) + u"\r\n").c_str());
  // 26 lines and 26 line feeds on 25 rows: two scrolled away, the bottom row is empty.
  EXPECT_EQ(Line(0), "line C");
  EXPECT_EQ(Line(23), "line Z");
  EXPECT_EQ(Line(24), "");
  EXPECT_EQ(out()->Mode->CursorRow, 24);
  std::string expected;
  // The transcript still has lines A and B, which left the grid, and holds one "\n" for each CR
  // LF.
  for (int i = 1; i <= 26; ++i) expected += "line " + std::string(1, static_cast<char>('@' + i)) + "\n";
  EXPECT_EQ(console_->Transcript(), expected);
}

TEST_F(ConsoleTest, WritingTheLastCellScrolls) {
  Open();
  ASSERT_EQ(out()->SetCursorPosition(out(), 0, 24), EFI_SUCCESS);
  Print(u"bottom");
  ASSERT_EQ(out()->SetCursorPosition(out(), 79, 24), EFI_SUCCESS);
  // Filling column 79 of row 24 wraps to a row that does not exist, so the grid scrolls at once
  // and the text moves up to row 23. Its 80 cells are 6 letters, 73 blanks and the "!".
  Print(u"!");
  EXPECT_EQ(Line(23), "bottom" + std::string(73, ' ') + "!");
  EXPECT_EQ(Line(24), "");
}

TEST_F(ConsoleTest, CarriageReturnAndBackspaceMoveTheCursor) {
  Open();
  // A carriage return moves the cursor without erasing, so X replaces only the a.
  Print(u"abc\rX");
  EXPECT_EQ(Line(0), "Xbc");
  // Backspace does not erase either: from column 3 two steps back lead to column 1, Z replaces the
  // b, and the cursor ends in column 2.
  Print(u"\r\nabc\b\bZ");
  EXPECT_EQ(Line(1), "aZc");
  EXPECT_EQ(out()->Mode->CursorColumn, 2);
  // At column 0 a backspace goes to the end of the row above.
  Print(u"\r\n\b");
  EXPECT_EQ(out()->Mode->CursorColumn, 79);
  EXPECT_EQ(out()->Mode->CursorRow, 1);
  // A backspace in the top-left corner stays there.
  ASSERT_EQ(out()->SetCursorPosition(out(), 0, 0), EFI_SUCCESS);
  Print(u"\b");
  EXPECT_EQ(out()->Mode->CursorColumn, 0);
  EXPECT_EQ(out()->Mode->CursorRow, 0);
}

TEST_F(ConsoleTest, AttributesColourCellsClearAndScroll) {
  Open();
  EXPECT_EQ(out()->Mode->Attribute, 0x07);
  ASSERT_EQ(out()->SetAttribute(out(), EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE)), EFI_SUCCESS);
  // The foreground is in the low four bits and the background above them: yellow 0x0E on blue 1
  // gives 0x1E.
  EXPECT_EQ(out()->Mode->Attribute, 0x1E);
  Print(u"A");
  EXPECT_EQ(console_->AttributeAt(0, 0), 0x1E);
  // A new attribute colours only what is written later; the cell beside the A keeps the default.
  EXPECT_EQ(console_->AttributeAt(1, 0), 0x07);
  EXPECT_EQ(out()->SetAttribute(out(), 0x80), EFI_UNSUPPORTED);
  EXPECT_EQ(out()->Mode->Attribute, 0x1E);

  ASSERT_EQ(out()->SetAttribute(out(), EFI_TEXT_ATTR(EFI_WHITE, EFI_RED)), EFI_SUCCESS);
  ASSERT_EQ(out()->ClearScreen(out()), EFI_SUCCESS);
  // Clearing fills the grid with the current attribute, white on red, as a cell in the middle
  // shows.
  EXPECT_EQ(console_->AttributeAt(40, 12), 0x4F);
  EXPECT_EQ(out()->Mode->CursorColumn, 0);
  EXPECT_EQ(out()->Mode->CursorRow, 0);

  ASSERT_EQ(out()->SetAttribute(out(), EFI_TEXT_ATTR(EFI_BLACK, EFI_CYAN)), EFI_SUCCESS);
  ASSERT_EQ(out()->SetCursorPosition(out(), 0, 24), EFI_SUCCESS);
  // A line feed on the bottom row scrolls. The row that appears takes the current attribute, while
  // the rows that move up keep theirs.
  Print(u"\n");
  EXPECT_EQ(console_->AttributeAt(0, 24), 0x30);  // the new bottom row
  EXPECT_EQ(console_->AttributeAt(0, 23), 0x4F);
}

TEST_F(ConsoleTest, CursorPositionIsCheckedAndShown) {
  Open();
  EXPECT_EQ(out()->SetCursorPosition(out(), 79, 24), EFI_SUCCESS);
  EXPECT_EQ(out()->Mode->CursorColumn, 79);
  EXPECT_EQ(out()->Mode->CursorRow, 24);
  // Columns end at 79 and rows at 24. A refused position leaves the cursor where it was.
  EXPECT_EQ(out()->SetCursorPosition(out(), 80, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(out()->SetCursorPosition(out(), 0, 25), EFI_UNSUPPORTED);
  EXPECT_EQ(out()->Mode->CursorColumn, 79);
  EXPECT_EQ(out()->Mode->CursorVisible, TRUE);
  ASSERT_EQ(out()->EnableCursor(out(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(out()->Mode->CursorVisible, FALSE);
}

TEST_F(ConsoleTest, ResetClearsWithTheDefaultAttribute) {
  Open();
  // Colour, text and a hidden cursor are all set away from their defaults, so that each check
  // after Reset can fail.
  out()->SetAttribute(out(), 0x1F);
  Print(u"text");
  out()->EnableCursor(out(), FALSE);
  ASSERT_EQ(out()->Reset(out(), FALSE), EFI_SUCCESS);
  EXPECT_EQ(Line(0), "");
  EXPECT_EQ(out()->Mode->Attribute, 0x07);
  EXPECT_EQ(console_->AttributeAt(0, 0), 0x07);
  EXPECT_EQ(out()->Mode->CursorColumn, 0);
  EXPECT_EQ(out()->Mode->CursorVisible, TRUE);
}

struct GlyphCase {
  const char *what;
  std::u16string text;
  EFI_STATUS test_string;
};

const GlyphCase kGlyphCases[] = {
    {"ASCII with line ends", u"Shell> ls\r\n\b", EFI_SUCCESS},
    {"box drawing", u"\u250C\u2500\u252C\u2510\u2502\u251C\u253C\u2524\u2514\u2534\u2518\u2550\u2551", EFI_SUCCESS},
    {"blocks and arrows", u"\u2588\u2591\u2191\u2193\u2190\u2192\u25B2\u25BC", EFI_SUCCESS},
    {"Latin-1 letters", u"\u00E9\u00DF\u00C5", EFI_SUCCESS},
    {"a control character", u"a\u0001", EFI_UNSUPPORTED},
    {"a tab", u"a\tb", EFI_UNSUPPORTED},
    {"a wide CJK character", u"\u4E2D", EFI_UNSUPPORTED},
    {"half of a surrogate pair", u"\xD83D", EFI_UNSUPPORTED},
};

class GlyphTest : public ConsoleTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphTest, TestStringAnswers) {
  Open();
  EXPECT_EQ(out()->TestString(out(), GetParam().text.c_str()), GetParam().test_string);
}

INSTANTIATE_TEST_SUITE_P(Console, GlyphTest, ::testing::ValuesIn(kGlyphCases),
                         [](const auto &info) { return CaseName(info.param.what); });

TEST_F(ConsoleTest, UnknownGlyphsAreSkippedWithAWarning) {
  Open();
  // The status is a warning and not an error: the rest of the string is still drawn. Skipped
  // characters take no cell, so the next print goes on in column 3, and they are missing from the
  // transcript too.
  EXPECT_EQ(Print(u"a\u4E2Db\tc"), EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(Line(0), "abc");
  EXPECT_EQ(Print(u"\u250C\u2500\u2510"), EFI_SUCCESS);
  EXPECT_EQ(Line(0), "abc\u250C\u2500\u2510");
  EXPECT_EQ(console_->Transcript(), "abc\u250C\u2500\u2510");
}

TEST_F(ConsoleTest, RefusesNullStrings) {
  Open();
  EXPECT_EQ(out()->OutputString(out(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(out()->TestString(out(), nullptr), EFI_INVALID_PARAMETER);
  // Mode 0 exists, so only the null pointers can be the reason for the refusal.
  EXPECT_EQ(out()->QueryMode(out(), 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// Callers may write into the Mode record; the console keeps its own state and puts
// the record right again.
TEST_F(ConsoleTest, ScribbledModeRecordDoesNotMoveTheCursor) {
  Open();
  Print(u"ab");
  out()->Mode->CursorRow = 99;
  out()->Mode->CursorColumn = -1;
  // Taken from the record, the position would be row 99, column -1, outside the grid; the c must
  // land in column 2.
  Print(u"c");
  EXPECT_EQ(Line(0), "abc");
  EXPECT_EQ(out()->Mode->CursorColumn, 3);
  EXPECT_EQ(out()->Mode->CursorRow, 0);
}

}  // namespace
