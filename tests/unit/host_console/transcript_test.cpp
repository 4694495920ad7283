// The transcript: what was shown, as plain text in the order it was shown.
#include "console_fixture.h"

namespace {

// Each table row is a small script of prints, cursor moves and clears with the transcript it must
// leave. TranscriptTest plays the script in order on a newly opened console and compares the whole
// transcript at the end. The last test gives the console a sink instead and checks when each piece
// of text is handed over.
struct Op {
  enum Kind { kPrint, kCursor, kClear } kind;
  std::u16string text;
  UINTN column = 0, row = 0;
};

Op Print(std::u16string text) { return {Op::kPrint, std::move(text)}; }
Op Cursor(UINTN column, UINTN row) { return {Op::kCursor, u"", column, row}; }
Op Clear() { return {Op::kClear, u""}; }

struct TranscriptCase {
  const char *what;
  std::vector<Op> ops;
  std::string expected;
};

// A CR by itself decides nothing: an LF after it, even from a later call, makes one line end,
// while text after it starts a new line. Backspace takes characters out of the current line only:
// "ab\b \bc" goes from "ab" to "a", "a ", "a" and then "ac". Wrapping at column 80 adds no line
// end, so 100 letters stay together.
const TranscriptCase kCases[] = {
    {"CR LF ends a line", {Print(u"one\r\ntwo\r\n")}, "one\ntwo\n"},
    {"LF alone ends a line", {Print(u"one\ntwo\n")}, "one\ntwo\n"},
    {"LF CR is one line end", {Print(u"one\n\rtwo")}, "one\ntwo"},
    {"CR then text starts a new line", {Print(u"50%\r60%\r70%")}, "50%\n60%\n70%"},
    {"CR LF split over two calls", {Print(u"one\r"), Print(u"\ntwo")}, "one\ntwo"},
    {"empty lines stay", {Print(u"a\r\n\r\n\r\nb")}, "a\n\n\nb"},
    {"backspace takes a character back", {Print(u"ab\b \bc")}, "ac"},
    {"backspace stops at the line start", {Print(u"x\r\n\b\by")}, "x\ny"},
    {"wrapped text stays one line", {Print(std::u16string(100, u'w') + u"\r\n")}, std::string(100, 'w') + "\n"},
    {"a cursor move starts a line", {Print(u"menu"), Cursor(0, 5), Print(u"item")}, "menu\nitem"},
    {"a move to where the cursor is does not", {Print(u"ab"), Cursor(2, 0), Print(u"cd")}, "abcd"},
    {"a clear starts a line", {Print(u"x"), Clear(), Print(u"y")}, "x\ny"},
    {"box drawing as UTF-8", {Print(u"\u2554\u2550\u2557")}, "\u2554\u2550\u2557"},
};

class TranscriptTest : public ConsoleTest, public ::testing::WithParamInterface<TranscriptCase> {};

TEST_P(TranscriptTest, RecordsWhatWasShown) {
  Open();
  for (const Op &op : GetParam().ops) {
    switch (op.kind) {
      case Op::kPrint:
        // The qualifier picks the fixture's function, which writes to the console, and not the
        // builder of table entries above.
        ConsoleTest::Print(op.text.c_str());
        break;
      case Op::kCursor:
        ASSERT_EQ(out()->SetCursorPosition(out(), op.column, op.row), EFI_SUCCESS);
        break;
      case Op::kClear:
        out()->ClearScreen(out());
        break;
    }
  }
  EXPECT_EQ(console_->Transcript(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Console, TranscriptTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return CaseName(info.param.what); });

TEST_F(ConsoleTest, SinkGetsLinesAsTheyEndAndTheRestAtClose) {
  std::vector<std::string> pieces;
  host::ConsoleOptions options;
  options.transcript_sink = [&pieces](std::string_view text) { pieces.emplace_back(text); };
  Open(options);
  ConsoleTest::Print(u"first\r\nsec");
  // "sec" has been shown but its line has not ended, so the sink must not have it yet.
  ASSERT_EQ(pieces, std::vector<std::string>{"first\n"});
  ConsoleTest::Print(u"ond\r\nprompt> ");
  ASSERT_EQ(pieces, (std::vector<std::string>{"first\n", "second\n"}));
  // Destroying the console hands over the unfinished line as it stands, with no line end added.
  console_.reset();
  EXPECT_EQ(pieces, (std::vector<std::string>{"first\n", "second\n", "prompt> "}));
}

}  // namespace
