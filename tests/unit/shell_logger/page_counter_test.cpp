// The pager's line counting: line feeds end screen lines, and so does the character that
// leaves a line one column short of the screen width.
#include <gtest/gtest.h>

#include <string>

#include "page_counter.h"

namespace {

struct Walk {
  UINT64 lines = 0;
  UINT64 column = 0;
  std::string cuts;  // the indexes after which the pager prints
};

Walk Count(const std::u16string &text, UINT64 columns, UINT64 start_column = 0) {
  PagerState state{start_column, 0};
  Walk walk;
  for (size_t i = 0; i < text.size(); ++i) {
    if (PagerStep(&state, text[i], columns)) walk.cuts += std::to_string(i) + " ";
  }
  walk.lines = state.Lines;
  walk.column = state.Column;
  return walk;
}

TEST(PageCounterTest, LinesOfTextAndLineFeeds) {
  struct Case {
    std::u16string text;
    UINT64 columns;
    UINT64 lines;
    UINT64 column;
    const char *cuts;
  } cases[] = {
      {u"abc\r\ndef\r\n", 80, 2, 0, "4 9 "},
      {u"abc", 80, 0, 3, ""},
      // A line feed alone does not go back to the first column.
      {u"ab\ncd", 80, 1, 4, "2 "},
      {u"ab\rcd", 80, 0, 2, ""},
      {u"abc\b\bd", 80, 0, 2, ""},
      {u"\b\bx", 80, 0, 1, ""},
      // On a screen 10 columns wide a line holds 9 characters for the pager.
      {u"123456789", 10, 1, 0, "8 "},
      {u"12345678", 10, 0, 8, ""},
      {std::u16string(20, u'x'), 10, 2, 2, "8 17 "},
      // The wrap and the line end each count.
      {u"123456789\r\n", 10, 2, 0, "8 10 "},
  };
  for (const Case &c : cases) {
    Walk walk = Count(c.text, c.columns);
    EXPECT_EQ(walk.lines, c.lines) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(walk.column, c.column) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(walk.cuts, c.cuts) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(PageCounterTest, CountingStartsAtTheConsolesColumn) {
  Walk walk = Count(u"abc", 10, 6);
  EXPECT_EQ(walk.lines, 1u);
  EXPECT_EQ(walk.cuts, "2 ");
  EXPECT_EQ(walk.column, 0u);
}

TEST(PageCounterTest, ThePromptIsDueWhenAllButOneRowAreFull) {
  PagerState state{0, 0};
  UINT64 rows = 25;
  UINT64 lines_before_prompt = 0;
  while (!PagerPromptDue(state, rows)) {
    PagerStep(&state, u'\n', 80);
    ++lines_before_prompt;
  }
  EXPECT_EQ(lines_before_prompt, 24u);
  EXPECT_FALSE(PagerPromptDue(PagerState{0, 23}, 25));
  EXPECT_TRUE(PagerPromptDue(PagerState{5, 24}, 25));
}

}  // namespace
