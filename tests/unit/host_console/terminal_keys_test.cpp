// What the terminal back end makes of the bytes a terminal sends.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "terminal_keys.h"

namespace {

using host::console::TerminalKeyDecoder;

// What a key without modifiers carries.
constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;

// The parts of a decoded key that the tests compare; the toggle state is not among them.
struct Key {
  UINT16 scan;
  CHAR16 c;
  UINT32 shift;
};

// K is for keys with a character and S for keys with a scan code; the other field is 0 in each.
Key K(CHAR16 c, UINT32 shift = kValid) { return {SCAN_NULL, c, shift}; }
Key S(UINT16 scan, UINT32 shift = kValid) { return {scan, 0, shift}; }

// feeds holds the bytes as they arrive, one string per read, so a sequence can be cut at any
// point. timeout tells the decoder afterwards that nothing followed.
struct DecodeCase {
  const char *what;
  std::vector<std::string> feeds;  // separate reads
  bool timeout;                    // then no more bytes came
  std::vector<Key> keys;
};

// An Escape byte may be the key itself or the start of a sequence, so it becomes a key only after
// the timeout or when another Escape follows it. A modifier parameter is 1 plus a bit mask of
// Shift 1, Alt 2 and Ctrl 4: in "1;5A" 5 - 1 = 4 is Ctrl, and in "1;3P" 3 - 1 = 2 is Alt. CR, LF,
// Tab, BS and DEL give plain keys, though other control bytes report left Ctrl. Unknown sequences
// vanish whole, so "\x1b[99~a" leaves just the 'a'.
const DecodeCase kCases[] = {
    {"letters", {"aZ"}, false, {K('a'), K('Z')}},
    {"Enter as CR", {"\r"}, false, {K(CHAR_CARRIAGE_RETURN)}},
    {"Enter as LF", {"\n"}, false, {K(CHAR_CARRIAGE_RETURN)}},
    {"Backspace as DEL", {"\x7f"}, false, {K(CHAR_BACKSPACE)}},
    {"Backspace as BS", {"\x08"}, false, {K(CHAR_BACKSPACE)}},
    {"Tab", {"\t"}, false, {K(CHAR_TAB)}},
    {"Ctrl-C", {"\x03"}, false, {K(0x03, kValid | EFI_LEFT_CONTROL_PRESSED)}},
    {"Ctrl-S", {"\x13"}, false, {K(0x13, kValid | EFI_LEFT_CONTROL_PRESSED)}},
    {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, false, {S(SCAN_UP), S(SCAN_DOWN), S(SCAN_RIGHT), S(SCAN_LEFT)}},
    {"application-mode arrows", {"\x1bOA\x1bOD"}, false, {S(SCAN_UP), S(SCAN_LEFT)}},
    {"Home and End", {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~"}, false,
     {S(SCAN_HOME), S(SCAN_END), S(SCAN_HOME), S(SCAN_END), S(SCAN_HOME), S(SCAN_HOME), S(SCAN_END)}},
    {"Insert Delete PgUp PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, false,
     {S(SCAN_INSERT), S(SCAN_DELETE), S(SCAN_PAGE_UP), S(SCAN_PAGE_DOWN)}},
    {"F1-F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, false, {S(SCAN_F1), S(SCAN_F2), S(SCAN_F3), S(SCAN_F4)}},
    {"F5-F12", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}, false,
     {S(SCAN_F5), S(SCAN_F6), S(SCAN_F7), S(SCAN_F8), S(SCAN_F9), S(SCAN_F10), S(SCAN_F11), S(SCAN_F12)}},
    {"Linux console F1 and F5", {"\x1b[[A\x1b[[E"}, false, {S(SCAN_F1), S(SCAN_F5)}},
    {"older F1-F4", {"\x1b[11~\x1b[14~"}, false, {S(SCAN_F1), S(SCAN_F4)}},
    {"modifiers", {"\x1b[1;5A\x1b[1;2B\x1b[3;5~\x1b[1;3P"}, false,
     {S(SCAN_UP, kValid | EFI_LEFT_CONTROL_PRESSED), S(SCAN_DOWN, kValid | EFI_LEFT_SHIFT_PRESSED),
      S(SCAN_DELETE, kValid | EFI_LEFT_CONTROL_PRESSED), S(SCAN_F1, kValid | EFI_LEFT_ALT_PRESSED)}},
    {"Shift-Tab", {"\x1b[Z"}, false, {K(CHAR_TAB, kValid | EFI_LEFT_SHIFT_PRESSED)}},
    {"UTF-8", {"\xc3\xa9\xe2\x94\x80"}, false, {K(0x00E9), K(0x2500)}},
    {"UTF-8 split over reads", {"\xe2\x94", "\x80"}, false, {K(0x2500)}},
    {"Alt with a letter", {"\x1bx"}, false, {K('x', kValid | EFI_LEFT_ALT_PRESSED)}},
    {"lone Escape after the wait", {"\x1b"}, true, {S(SCAN_ESC)}},
    {"lone Escape is not yet a key", {"\x1b"}, false, {}},
    {"two Escapes", {"\x1b\x1b"}, true, {S(SCAN_ESC), S(SCAN_ESC)}},
    {"sequence split over reads", {"\x1b[", "1;5", "C"}, false, {S(SCAN_RIGHT, kValid | EFI_LEFT_CONTROL_PRESSED)}},
    {"unknown sequence dropped", {"\x1b[99~a"}, false, {K('a')}},
    {"unfinished sequence dropped after the wait", {"\x1b[1;"}, true, {}},
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheKeys) {
  // One decoder for all the feeds, because it has to keep an unfinished sequence or UTF-8
  // character from one read to the next.
  TerminalKeyDecoder decoder;
  std::vector<EFI_KEY_DATA> keys;
  for (const std::string &feed : GetParam().feeds)
    decoder.Feed(reinterpret_cast<const uint8_t *>(feed.data()), feed.size(), &keys);
  if (GetParam().timeout) {
    // A timeout makes sense only with bytes pending, so the decoder must say that it is waiting.
    EXPECT_TRUE(decoder.Waiting());
    decoder.Timeout(&keys);
  }
  // After a timeout nothing may be left pending. Without one the condition is false, because a
  // lone Escape may rightly still be waiting.
  EXPECT_FALSE(decoder.Waiting() && GetParam().timeout);
  // Stops here on a mismatch, as the loop uses one index for both lists.
  ASSERT_EQ(keys.size(), GetParam().keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i].Key.ScanCode, GetParam().keys[i].scan);
    EXPECT_EQ(keys[i].Key.UnicodeChar, GetParam().keys[i].c);
    EXPECT_EQ(keys[i].KeyState.KeyShiftState, GetParam().keys[i].shift);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, DecodeTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return CaseName(info.param.what); });

using host::console::MouseReport;

// Keys are appended to the caller's list, while mouse reports gather in the decoder and are
// fetched separately; the order between keys and reports is therefore not kept.
std::vector<MouseReport> MouseOf(const std::string &bytes, std::vector<EFI_KEY_DATA> *keys,
                                 TerminalKeyDecoder *decoder) {
  decoder->Feed(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), keys);
  return decoder->TakeMouseReports();
}

// xterm's SGR reports: button 0 left, 2 right, 32 added for motion, 35 motion without a
// button, M a press or motion, m a release.
TEST(TerminalMouse, ReportsAreTakenOutOfTheKeys) {
  TerminalKeyDecoder decoder;
  std::vector<EFI_KEY_DATA> keys;
  // Traced in order: 35 moves with no button, 0 with M presses left, 32 is 0 + 32 and drags with
  // left held, 0 with m releases it, and 2 presses right. The last, 64, is a wheel step that
  // changes no button, so right still shows as held from the report before.
  std::vector<MouseReport> reports =
      MouseOf("a\x1b[<35;10;5M\x1b[<0;11;5M\x1b[<32;12;6M\x1b[<0;12;6mb\x1b[<2;1;1M\x1b[<64;1;1M", &keys, &decoder);
  // The 'a' and 'b' stand directly against reports, so a report that ended a byte early or late
  // would add or swallow a key.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Key.UnicodeChar, u'a');
  EXPECT_EQ(keys[1].Key.UnicodeChar, u'b');
  ASSERT_EQ(reports.size(), 6u);
  const MouseReport want[] = {{10, 5, false, false}, {11, 5, true, false}, {12, 6, true, false},
                              {12, 6, false, false}, {1, 1, false, true},  {1, 1, false, true}};
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].column, want[i].column);
    EXPECT_EQ(reports[i].row, want[i].row);
    EXPECT_EQ(reports[i].left, want[i].left);
    EXPECT_EQ(reports[i].right, want[i].right);
  }
  // Taking the reports empties the list, so none is handled twice.
  EXPECT_TRUE(decoder.TakeMouseReports().empty());
}

TEST(TerminalMouse, TheModeQueryAnswerSaysWhetherTheTerminalKnowsIt) {
  // The digit after the semicolon is the terminal's answer for mode 1000: 1 is set, 2 is reset and
  // 0 is not recognised. Set and reset both mean that the terminal knows the mode.
  for (const auto &[answer, known] : {std::pair<std::string, bool>{"\x1b[?1000;2$y", true},
                                      {"\x1b[?1000;1$y", true}, {"\x1b[?1000;0$y", false}}) {
    SCOPED_TRACE(answer);
    TerminalKeyDecoder decoder;
    std::vector<EFI_KEY_DATA> keys;
    MouseOf(answer, &keys, &decoder);
    // The answer comes in on the same stream as typed keys and must not turn into any.
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(decoder.MouseKnown(), known);
  }
}

}  // namespace
