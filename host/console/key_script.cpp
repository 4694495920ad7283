/*
 * Turns a key script into a list of steps: keys, pauses, waits and pointer reports. ParseKeyScript
 * cuts the script into lines and gives each to a LineParser, which walks it once with pos_ and
 * appends steps in reading order. Plain characters become keys at once; a single '{' goes to
 * Escape, which finds the closing brace and hands the body to Pause, Wait or Mouse or looks it up
 * as a key. The first problem stops the parse, and false results carry it up to the caller.
 */
#include "key_script.h"

#include <cctype>

namespace host::console {
namespace {

constexpr uint64_t kMaxPauseMs = 3600 * 1000;

struct NamedKey {
  const char *name;
  EFI_KEY_DATA key;
};

const NamedKey kNamedKeys[] = {
    {"esc", ScanKey(SCAN_ESC)},
    {"up", ScanKey(SCAN_UP)},
    {"down", ScanKey(SCAN_DOWN)},
    {"left", ScanKey(SCAN_LEFT)},
    {"right", ScanKey(SCAN_RIGHT)},
    {"home", ScanKey(SCAN_HOME)},
    {"end", ScanKey(SCAN_END)},
    {"ins", ScanKey(SCAN_INSERT)},
    {"del", ScanKey(SCAN_DELETE)},
    {"pgup", ScanKey(SCAN_PAGE_UP)},
    {"pgdn", ScanKey(SCAN_PAGE_DOWN)},
    {"f1", ScanKey(SCAN_F1)},
    {"f2", ScanKey(SCAN_F2)},
    {"f3", ScanKey(SCAN_F3)},
    {"f4", ScanKey(SCAN_F4)},
    {"f5", ScanKey(SCAN_F5)},
    {"f6", ScanKey(SCAN_F6)},
    {"f7", ScanKey(SCAN_F7)},
    {"f8", ScanKey(SCAN_F8)},
    {"f9", ScanKey(SCAN_F9)},
    {"f10", ScanKey(SCAN_F10)},
    {"f11", ScanKey(SCAN_F11)},
    {"f12", ScanKey(SCAN_F12)},
    {"enter", CharacterKey(CHAR_CARRIAGE_RETURN)},
    {"tab", CharacterKey(CHAR_TAB)},
    {"bs", CharacterKey(CHAR_BACKSPACE)},
};

std::string Lower(std::string_view s) {
  std::string out;
  // std::tolower is defined only for unsigned char values and EOF, hence the cast for bytes above
  // 0x7F.
  for (char c : s) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

// One line of the script: its keys, pauses and waits, and whether it ends with Enter.
class LineParser {
 public:
  LineParser(std::string_view text, int line, std::vector<ScriptStep> *steps)
      : text_(text), line_(line), steps_(steps) {}

  // Enter is added at the end unless {noenter} came, so "ab" gives a, b, Enter and an empty line
  // gives Enter alone.
  bool Parse(std::string *problem) {
    bool enter = true;
    while (pos_ < text_.size()) {
      if (!enter) return Fail(problem, "text after {noenter}");
      const char c = text_[pos_];
      // Must be tested before the single brace, or {{ would open an escape. A '}' outside an
      // escape is an ordinary character.
      if (c == '{' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '{') {
        AddKey(CharacterKey(u'{'));
        pos_ += 2;
      } else if (c == '{') {
        if (!Escape(&enter, problem)) return false;
      } else {
        char16_t ch;
        if (!Utf8Character(&ch, problem)) return false;
        AddKey(CharacterKey(ch));
      }
    }
    if (enter) AddKey(CharacterKey(CHAR_CARRIAGE_RETURN));
    return true;
  }

 private:
  bool Fail(std::string *problem, const std::string &what) {
    *problem = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

  void AddKey(const EFI_KEY_DATA &key) {
    ScriptStep step;
    step.kind = ScriptStep::Kind::kKey;
    step.key = key;
    step.line = line_;
    steps_->push_back(step);
  }

  // From '{' to the matching '}' (a quoted text may hold braces).
  bool Escape(bool *enter, std::string *problem) {
    const size_t start = pos_ + 1;
    size_t end = start;
    bool quoted = false;
    // Braces inside quotes do not end the escape: {wait "a}b"} has the body wait "a}b". A
    // backslash inside quotes skips the next character, so \" does not end the quoting.
    for (; end < text_.size(); ++end) {
      if (quoted && text_[end] == '\\' && end + 1 < text_.size()) {
        ++end;
      } else if (text_[end] == '"') {
        quoted = !quoted;
      } else if (!quoted && text_[end] == '}') {
        break;
      }
    }
    if (end >= text_.size()) return Fail(problem, "'{' without '}' (write {{ for a brace)");
    const std::string_view body = text_.substr(start, end - start);
    pos_ = end + 1;

    // Only the first word is lowered, so {ENTER} works like {enter} while a {wait} text reaches
    // its step as written.
    const std::string word = Lower(body.substr(0, body.find(' ')));
    const std::string_view rest = body.find(' ') == std::string_view::npos ? "" : body.substr(body.find(' ') + 1);
    if (word == "noenter" && rest.empty()) {
      *enter = false;
      return true;
    }
    if (word == "pause") return Pause(rest, problem);
    if (word == "wait") return Wait(rest, problem);
    if (word == "mouse") return Mouse(rest, problem);
    if (rest.empty()) {
      for (const NamedKey &k : kNamedKeys) {
        if (word == k.name) {
          AddKey(k.key);
          return true;
        }
      }
      // {ctrl-c} gives 'c' - 'a' + 1 = 3; a to z cover the control characters 1 to 26.
      if (word.size() == 6 && word.compare(0, 5, "ctrl-") == 0 && word[5] >= 'a' && word[5] <= 'z') {
        AddKey(ControlKey(static_cast<char16_t>(word[5] - 'a' + 1)));
        return true;
      }
    }
    return Fail(problem, "unknown key {" + std::string(body) + "}");
  }

  bool Pause(std::string_view digits, std::string *problem) {
    uint64_t ms = 0;
    if (digits.empty()) return Fail(problem, "{pause} needs milliseconds");
    for (char d : digits) {
      if (d < '0' || d > '9') return Fail(problem, "{pause} needs milliseconds, not \"" + std::string(digits) + "\"");
      ms = ms * 10 + static_cast<uint64_t>(d - '0');
      // Checked after each digit, so ms stays below 36,000,010 and cannot overflow however long
      // the number is. 3600000 passes, 3600001 fails.
      if (ms > kMaxPauseMs) return Fail(problem, "{pause} longer than an hour");
    }
    ScriptStep step;
    step.kind = ScriptStep::Kind::kPause;
    step.pause_ms = ms;
    step.line = line_;
    steps_->push_back(step);
    return true;
  }

  // {mouse DX DY [left] [right]}: a pointer report, its movement in counts.
  bool Mouse(std::string_view rest, std::string *problem) {
    std::vector<std::string> words;
    for (size_t at = 0; at < rest.size();) {
      size_t end = rest.find(' ', at);
      if (end == std::string_view::npos) end = rest.size();
      if (end > at) words.emplace_back(rest.substr(at, end - at));
      at = end + 1;
    }
    ScriptStep step;
    step.kind = ScriptStep::Kind::kPointer;
    step.line = line_;
    if (words.size() < 2 || !Count(words[0], &step.dx) || !Count(words[1], &step.dy))
      return Fail(problem, "{mouse} needs two movements in counts, such as {mouse 50 -100 left}");
    // A button that is not named stays false, so each step gives the full button state: {mouse 50
    // 0 left} has left down, {mouse 0 0} has both up.
    for (size_t i = 2; i < words.size(); ++i) {
      const std::string button = Lower(words[i]);
      if (button == "left") {
        step.left = true;
      } else if (button == "right") {
        step.right = true;
      } else {
        return Fail(problem, "{mouse} buttons are left and right, not \"" + words[i] + "\"");
      }
    }
    steps_->push_back(step);
    return true;
  }

  static bool Count(const std::string &text, int32_t *value) {
    size_t at = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (at == text.size()) return false;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9') return false;
      magnitude = magnitude * 10 + (text[at] - '0');
      // Checked after each digit, which keeps the sum from overflowing and lets the result fit
      // int32_t with either sign.
      if (magnitude > 1000000) return false;
    }
    *value = static_cast<int32_t>(text[0] == '-' ? -magnitude : magnitude);
    return true;
  }

  bool Wait(std::string_view quoted, std::string *problem) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
      return Fail(problem, "{wait} needs a text in double quotes");
    std::string text;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
      // A backslash takes the next character literally. The bound i + 2 keeps the closing quote,
      // at the last index, from being taken this way.
      if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
      text.push_back(quoted[i]);
    }
    if (text.empty()) return Fail(problem, "{wait} needs a text that is not empty");
    ScriptStep step;
    step.kind = ScriptStep::Kind::kWait;
    step.text = text;
    step.line = line_;
    steps_->push_back(step);
    return true;
  }

  // One UTF-8 encoded character of the Basic Multilingual Plane.
  bool Utf8Character(char16_t *out, std::string *problem) {
    const auto b0 = static_cast<unsigned char>(text_[pos_]);
    // The lead byte tells how many bytes follow. Four-byte forms and stray continuation bytes get
    // -1, as one char16_t holds nothing past U+FFFF.
    int extra = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : -1;
    if (extra < 0 || pos_ + static_cast<size_t>(extra) >= text_.size()) return Fail(problem, "bad UTF-8");
    uint32_t value = extra == 0 ? b0 : extra == 1 ? b0 & 0x1F : b0 & 0x0F;
    // Each further byte adds six bits: for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
    for (int i = 1; i <= extra; ++i) {
      const auto b = static_cast<unsigned char>(text_[pos_ + i]);
      if ((b & 0xC0) != 0x80) return Fail(problem, "bad UTF-8");
      value = value << 6 | (b & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for 0, and surrogates, which are not characters by
    // themselves.
    if ((extra == 1 && value < 0x80) || (extra == 2 && value < 0x800) || (value >= 0xD800 && value <= 0xDFFF))
      return Fail(problem, "bad UTF-8");
    pos_ += static_cast<size_t>(extra) + 1;
    *out = static_cast<char16_t>(value);
    return true;
  }

  std::string_view text_;
  int line_;
  std::vector<ScriptStep> *steps_;
  size_t pos_ = 0;
};

}  // namespace

EFI_KEY_DATA CharacterKey(char16_t c) {
  EFI_KEY_DATA key{};
  key.Key.UnicodeChar = c;
  // The valid bit with no other bit means that no modifier is pressed, rather than that the state
  // is unknown.
  key.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID;
  // KeyInput::Arrive replaces this with the current toggle state.
  key.KeyState.KeyToggleState = EFI_TOGGLE_STATE_VALID;
  return key;
}

EFI_KEY_DATA ScanKey(uint16_t scan_code) {
  EFI_KEY_DATA key = CharacterKey(0);
  key.Key.ScanCode = scan_code;
  return key;
}

EFI_KEY_DATA ControlKey(char16_t control_character) {
  EFI_KEY_DATA key = CharacterKey(control_character);
  key.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
  return key;
}

bool ParseKeyScript(std::string_view script, std::vector<ScriptStep> *steps, std::string *error) {
  std::vector<ScriptStep> parsed;
  int line = 0;
  size_t pos = 0;
  while (pos < script.size()) {
    ++line;
    size_t end = script.find('\n', pos);
    if (end == std::string_view::npos) end = script.size();
    std::string_view text = script.substr(pos, end - pos);
    // Takes off the CR of a CR LF ending, which would otherwise become a key of its own before the
    // Enter.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // A newline at the very end starts no further line, so "a\n" gives one Enter and not two. An
    // empty script gives no steps.
    pos = end + 1;
    LineParser parser(text, line, &parsed);
    if (!parser.Parse(error)) return false;
  }
  steps->insert(steps->end(), parsed.begin(), parsed.end());
  return true;
}

}  // namespace host::console
