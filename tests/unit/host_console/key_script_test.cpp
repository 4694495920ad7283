// The key script notation, one table row per form.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "key_script.h"

namespace {

using host::console::ParseKeyScript;
using host::console::ScriptStep;

// The shift state the parser gives to keys without a modifier: valid, nothing pressed.
constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;
constexpr UINT32 kLeftCtrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;

// A step written compactly: a character or scan code with its shift state, a pause,
// or a wait.
struct Want {
  // Kind decides which of the other fields count; GivesTheSteps compares only those and the line,
  // so the rest may keep their defaults.
  ScriptStep::Kind kind;
  UINT16 scan = 0;
  CHAR16 c = 0;
  UINT32 shift = kValid;
  uint64_t ms = 0;
  std::string text;
  int line = 1;
  int32_t dx = 0, dy = 0;  // kPointer
  bool left = false, right = false;
};

// line is the script line the step comes from, counted from 1; it needs giving only in scripts of
// more than one line.
Want Ch(CHAR16 c, int line = 1) { return {ScriptStep::Kind::kKey, 0, c, kValid, 0, "", line}; }
Want Scan(UINT16 scan) { return {ScriptStep::Kind::kKey, scan, 0, kValid, 0, "", 1}; }
Want Ctrl(CHAR16 c) { return {ScriptStep::Kind::kKey, 0, c, kLeftCtrl, 0, "", 1}; }
Want Pause(uint64_t ms) { return {ScriptStep::Kind::kPause, 0, 0, kValid, ms, "", 1}; }
Want Wait(std::string text) { return {ScriptStep::Kind::kWait, 0, 0, kValid, 0, std::move(text), 1}; }
Want Enter(int line = 1) { return Ch(CHAR_CARRIAGE_RETURN, line); }
// The movement and button fields come after line in Want, so they are set by name here and the
// other helpers can leave them out.
Want Mouse(int32_t dx, int32_t dy, bool left, bool right) {
  Want want{ScriptStep::Kind::kPointer, 0, 0, kValid, 0, "", 1};
  want.dx = dx;
  want.dy = dy;
  want.left = left;
  want.right = right;
  return want;
}

// A whole script and the complete list of steps it must give, in order.
struct ParseCase {
  const char *what;
  std::string script;
  std::vector<Want> steps;
};

const ParseCase kParseCases[] = {
    {"text then Enter", "ls", {Ch('l'), Ch('s'), Enter()}},
    {"an empty line is Enter", "\n", {Enter()}},
    {"nothing at all", "", {}},
    {"lines in order with their numbers", "a\r\nb\n", {Ch('a'), Enter(), Ch('b', 2), Enter(2)}},
    {"noenter", "ab{noenter}", {Ch('a'), Ch('b')}},
    {"editing keys",
     "{esc}{up}{down}{left}{right}{home}{end}{ins}{del}{pgup}{pgdn}{noenter}",
     {Scan(SCAN_ESC), Scan(SCAN_UP), Scan(SCAN_DOWN), Scan(SCAN_LEFT), Scan(SCAN_RIGHT), Scan(SCAN_HOME),
      Scan(SCAN_END), Scan(SCAN_INSERT), Scan(SCAN_DELETE), Scan(SCAN_PAGE_UP), Scan(SCAN_PAGE_DOWN)}},
    {"function keys",
     "{f1}{f2}{f3}{f4}{f5}{f6}{f7}{f8}{f9}{f10}{f11}{f12}{noenter}",
     {Scan(SCAN_F1), Scan(SCAN_F2), Scan(SCAN_F3), Scan(SCAN_F4), Scan(SCAN_F5), Scan(SCAN_F6), Scan(SCAN_F7),
      Scan(SCAN_F8), Scan(SCAN_F9), Scan(SCAN_F10), Scan(SCAN_F11), Scan(SCAN_F12)}},
    {"enter tab backspace", "{enter}{tab}{bs}{noenter}",
     {Ch(CHAR_CARRIAGE_RETURN), Ch(CHAR_TAB), Ch(CHAR_BACKSPACE)}},
    {"control keys", "{ctrl-c}{ctrl-s}{ctrl-a}{ctrl-z}{noenter}", {Ctrl(0x03), Ctrl(0x13), Ctrl(0x01), Ctrl(0x1A)}},
    {"names in any case", "{CTRL-C}{Esc}{F10}{noenter}", {Ctrl(0x03), Scan(SCAN_ESC), Scan(SCAN_F10)}},
    {"pause", "{pause 500}x", {Pause(500), Ch('x'), Enter()}},
    {"wait", "{wait \"Shell> \"}ls", {Wait("Shell> "), Ch('l'), Ch('s'), Enter()}},
    {"wait with quotes and braces", "{wait \"say \\\"hi\\\" {x} \\\\\"}{noenter}", {Wait("say \"hi\" {x} \\")}},
    {"a literal brace", "{{x}", {Ch('{'), Ch('x'), Ch('}'), Enter()}},
    {"UTF-8 text", "\xC3\xA9\xE2\x94\x80", {Ch(0x00E9), Ch(0x2500), Enter()}},
    {"mouse", "{mouse 50 -100}{mouse 0 +5 left}{MOUSE -1 0 right left}{noenter}",
     {Mouse(50, -100, false, false), Mouse(0, 5, true, false), Mouse(-1, 0, true, true)}},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheSteps) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseKeyScript(GetParam().script, &steps, &error)) << error;
  const std::vector<Want> &want = GetParam().steps;
  // Must stop the test on a mismatch, because the loop indexes steps by the length of want.
  ASSERT_EQ(steps.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].kind, want[i].kind);
    EXPECT_EQ(steps[i].line, want[i].line);
    // A step's other fields are left unchecked: a pause, for example, promises nothing about its
    // key.
    switch (want[i].kind) {
      case ScriptStep::Kind::kKey:
        EXPECT_EQ(steps[i].key.Key.ScanCode, want[i].scan);
        EXPECT_EQ(steps[i].key.Key.UnicodeChar, want[i].c);
        EXPECT_EQ(steps[i].key.KeyState.KeyShiftState, want[i].shift);
        break;
      case ScriptStep::Kind::kPause:
        EXPECT_EQ(steps[i].pause_ms, want[i].ms);
        break;
      case ScriptStep::Kind::kWait:
        EXPECT_EQ(steps[i].text, want[i].text);
        break;
      case ScriptStep::Kind::kPointer:
        EXPECT_EQ(steps[i].dx, want[i].dx);
        EXPECT_EQ(steps[i].dy, want[i].dy);
        EXPECT_EQ(steps[i].left, want[i].left);
        EXPECT_EQ(steps[i].right, want[i].right);
        break;
    }
  }
}

// GoogleTest needs unique names within a suite, so the what texts must stay different after
// CaseName has converted them.
INSTANTIATE_TEST_SUITE_P(KeyScript, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto &info) { return CaseName(info.param.what); });

// A script that must be refused, and the start of the message expected for it.
struct ErrorCase {
  const char *what;
  std::string script;
  std::string message;
};

// The limits are tested just past the edge: an hour is 3600000 ms, so 3600001 is the first pause
// refused. The byte FF cannot occur in UTF-8 at all, while F0 9F 98 80 is well formed but stands
// for 0x1F600, which does not fit a 16-bit CHAR16; both get the same message.
const ErrorCase kErrorCases[] = {
    {"unknown key", "{foo}", "line 1: unknown key {foo}"},
    {"error on a later line", "ok\n{bar}", "line 2: unknown key {bar}"},
    {"brace never closed", "{esc", "line 1: '{' without '}'"},
    {"pause without a number", "{pause}", "line 1: {pause} needs milliseconds"},
    {"pause with a bad number", "{pause 5x}", "line 1: {pause} needs milliseconds"},
    {"pause too long", "{pause 3600001}", "line 1: {pause} longer than an hour"},
    {"wait without quotes", "{wait hi}", "line 1: {wait} needs a text in double quotes"},
    {"wait for nothing", "{wait \"\"}", "line 1: {wait} needs a text that is not empty"},
    {"text after noenter", "a{noenter}b", "line 1: text after {noenter}"},
    {"control of a digit", "{ctrl-1}", "line 1: unknown key {ctrl-1}"},
    {"bad UTF-8", "\xFF", "line 1: bad UTF-8"},
    {"mouse without movement", "{mouse 5}", "line 1: {mouse} needs two movements"},
    {"mouse with a bad count", "{mouse 5 x}", "line 1: {mouse} needs two movements"},
    {"mouse with a bad button", "{mouse 5 5 middle}", "line 1: {mouse} buttons are left and right"},
    {"UTF-8 beyond 16 bits", "\xF0\x9F\x98\x80", "line 1: bad UTF-8"},
};

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, NamesTheLineAndProblem) {
  // Starts with one step, so the size check at the end can tell that a failed parse neither
  // cleared the list nor added to it.
  std::vector<ScriptStep> steps(1);
  std::string error;
  EXPECT_FALSE(ParseKeyScript(GetParam().script, &steps, &error));
  // Compares the beginning only, so a message may go on with more detail. If the message is
  // shorter than expected, substr returns what there is and the comparison fails.
  EXPECT_EQ(error.substr(0, GetParam().message.size()), GetParam().message) << error;
  EXPECT_EQ(steps.size(), 1u);  // unchanged
}

INSTANTIATE_TEST_SUITE_P(KeyScript, ParseErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto &info) { return CaseName(info.param.what); });

}  // namespace
