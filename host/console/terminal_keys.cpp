/*
 * Decodes terminal bytes with a small state machine whose state outlives each call, so a sequence
 * may arrive split over several reads. Plain bytes become keys at once, while bytes after ESC
 * collect as parameters until a final byte hands them to FinishCsi. That step yields a key, a
 * mouse report or the answer about the mouse mode. The caller has to use Timeout to settle a
 * sequence that stays unfinished.
 */
#include "terminal_keys.h"

#include "key_script.h"

namespace host::console {
namespace {

// The xterm modifier parameter: 1 + a bit mask of Shift 1, Alt 2, Ctrl 4.
uint32_t ShiftStateOf(int modifier) {
  uint32_t state = EFI_SHIFT_STATE_VALID;
  if (modifier <= 1) return state;
  // For example, 6 gives bits 5, which is Shift with Ctrl; 0 (no parameter) and 1 mean no
  // modifier.
  const int bits = modifier - 1;
  if (bits & 1) state |= EFI_LEFT_SHIFT_PRESSED;
  if (bits & 2) state |= EFI_LEFT_ALT_PRESSED;
  if (bits & 4) state |= EFI_LEFT_CONTROL_PRESSED;
  return state;
}

// Splits parameters at semicolons, with 0 for an empty one: "1;5" gives {1, 5} and "" gives {0},
// so callers may read the first element unchecked. Other characters are skipped, and digits stop
// counting once a value reaches 10000, which keeps it below 100000 and clear of overflow.
std::vector<int> Numbers(const std::string &params) {
  std::vector<int> numbers(1, 0);
  for (char c : params) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// The numbering has gaps (16 and 22 are no keys), so it cannot be computed from SCAN_F1. Home and
// End have two numbers each because terminals differ.
uint16_t TildeScanCode(int number) {
  switch (number) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INSERT;
    case 3: return SCAN_DELETE;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PAGE_UP;
    case 6: return SCAN_PAGE_DOWN;
    case 11: return SCAN_F1;
    case 12: return SCAN_F2;
    case 13: return SCAN_F3;
    case 14: return SCAN_F4;
    case 15: return SCAN_F5;
    case 17: return SCAN_F6;
    case 18: return SCAN_F7;
    case 19: return SCAN_F8;
    case 20: return SCAN_F9;
    case 21: return SCAN_F10;
    case 23: return SCAN_F11;
    case 24: return SCAN_F12;
    default: return SCAN_NULL;
  }
}

uint16_t LetterScanCode(uint8_t letter) {
  switch (letter) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F2;
    case 'R': return SCAN_F3;
    case 'S': return SCAN_F4;
    default: return SCAN_NULL;
  }
}

}  // namespace

void TerminalKeyDecoder::Feed(const uint8_t *bytes, size_t count, std::vector<EFI_KEY_DATA> *keys) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::kGround:
        Ground(b, keys);
        break;
      case State::kEscape:
        if (b == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else if (b == 'O') {
          state_ = State::kSs3;
          params_.clear();
        } else if (b == 0x1B) {
          // The state stays kEscape, as the second ESC may itself start a sequence.
          keys->push_back(ScanKey(SCAN_ESC));  // ESC ESC: the first was Escape
        } else {
          // ESC before a key is how terminals send Alt with it.
          state_ = State::kGround;
          // Decoded into a list of its own, so that Alt is added to this key and not to those
          // already in the caller's list.
          std::vector<EFI_KEY_DATA> alt;
          Ground(b, &alt);
          for (EFI_KEY_DATA &k : alt) {
            k.KeyState.KeyShiftState |= EFI_LEFT_ALT_PRESSED;
            keys->push_back(k);
          }
        }
        break;
      case State::kCsi:
        if (b == '[' && params_.empty()) {
          state_ = State::kLinuxFunction;  // ESC [ [ A..E: the Linux console's F1-F5
        } else if (b >= 0x20 && b <= 0x3F) {
          params_.push_back(static_cast<char>(b));
        } else {
          // Parameters end at the first byte outside 0x20-0x3F; only 0x40-0x7E is a valid final
          // byte, and anything else drops the sequence.
          state_ = State::kGround;
          if (b >= 0x40 && b <= 0x7E) FinishCsi(b, keys);
        }
        break;
      case State::kSs3:
        if (b >= '0' && b <= ';') {
          params_.push_back(static_cast<char>(b));
        } else {
          state_ = State::kGround;
          FinishCsi(b, keys);
        }
        break;
      case State::kLinuxFunction:
        state_ = State::kGround;
        // Relies on the scan codes of F1 to F5 being consecutive: 'C' is SCAN_F1 + 2, which is F3.
        if (b >= 'A' && b <= 'E') keys->push_back(ScanKey(static_cast<uint16_t>(SCAN_F1 + (b - 'A'))));
        break;
    }
  }
}

void TerminalKeyDecoder::Ground(uint8_t b, std::vector<EFI_KEY_DATA> *keys) {
  if (utf8_left_ > 0) {
    if ((b & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: C3 A9 starts with 3 and ends as 3 << 6 | 0x29 =
      // 0xE9.
      utf8_value_ = utf8_value_ << 6 | (b & 0x3F);
      // A key holds one 16-bit character, so larger values and surrogates give no key, nor do
      // values below 0x80, which are overlong forms.
      if (--utf8_left_ == 0 && utf8_value_ >= 0x80 && utf8_value_ <= 0xFFFF &&
          !(utf8_value_ >= 0xD800 && utf8_value_ <= 0xDFFF))
        keys->push_back(CharacterKey(static_cast<char16_t>(utf8_value_)));
      return;
    }
    utf8_left_ = 0;  // broken sequence: drop it, take this byte afresh
  }
  if (b == 0x1B) {
    state_ = State::kEscape;
  } else if (b == 0x0D || b == 0x0A) {
    keys->push_back(CharacterKey(CHAR_CARRIAGE_RETURN));
  } else if (b == 0x7F || b == 0x08) {
    keys->push_back(CharacterKey(CHAR_BACKSPACE));
  } else if (b == 0x09) {
    keys->push_back(CharacterKey(CHAR_TAB));
  } else if (b >= 0x01 && b <= 0x1F) {
    // Has to come after the tests for ESC, Enter, Backspace and Tab, whose codes lie in this range
    // too. Byte 0 matches no branch and gives no key.
    keys->push_back(ControlKey(b));
  } else if (b >= 0x20 && b < 0x7F) {
    keys->push_back(CharacterKey(b));
  } else if ((b & 0xE0) == 0xC0) {
    utf8_value_ = b & 0x1F;
    utf8_left_ = 1;
  } else if ((b & 0xF0) == 0xE0) {
    utf8_value_ = b & 0x0F;
    utf8_left_ = 2;
  } else if ((b & 0xF8) == 0xF0) {
    utf8_value_ = b & 0x07;  // beyond the BMP: read and dropped
    utf8_left_ = 3;
  }
}

void TerminalKeyDecoder::FinishMouse(uint8_t final_byte) {
  // Skips the leading '<', which FinishCsi has already checked for.
  const std::vector<int> n = Numbers(params_.substr(1));
  if (n.size() != 3 || (final_byte != 'M' && final_byte != 'm')) return;
  // The low two bits name the button and 32 marks movement, which leaves the held buttons as they
  // were. "<0;10;5" with M presses left at column 10, row 5; the same with m releases it.
  const int button = n[0];
  // Wheel steps (64 and up) move nothing here.
  if (button < 64 && (button & 32) == 0) {
    const bool pressed = final_byte == 'M';
    if ((button & 3) == 0) left_ = pressed;
    if ((button & 3) == 2) right_ = pressed;
  }
  mouse_.push_back({n[1], n[2], left_, right_});
}

std::vector<MouseReport> TerminalKeyDecoder::TakeMouseReports() {
  std::vector<MouseReport> reports;
  reports.swap(mouse_);
  return reports;
}

void TerminalKeyDecoder::FinishCsi(uint8_t final_byte, std::vector<EFI_KEY_DATA> *keys) {
  // Tested first because a mouse report carries three numbers that must not be read as a key's
  // modifier. SS3 sequences never get here with '<', as Feed does not collect it for them.
  if (!params_.empty() && params_[0] == '<') return FinishMouse(final_byte);
  if (final_byte == 'y' && params_.rfind("?1000;", 0) == 0) {
    // DECRQM's answer: 1-4 the mode is known (set or reset), 0 it is not.
    const std::vector<int> answer = Numbers(params_.substr(1));
    // For "?1000;2$" the numbers are {1000, 2}, since Numbers skips the '$'. Once known, the mouse
    // stays known whatever later answers say.
    mouse_known_ = mouse_known_ || (answer.size() == 2 && answer[1] >= 1 && answer[1] <= 4);
    return;
  }
  const std::vector<int> n = Numbers(params_);
  if (final_byte == 'Z') {  // Shift-Tab
    EFI_KEY_DATA key = CharacterKey(CHAR_TAB);
    key.KeyState.KeyShiftState |= EFI_LEFT_SHIFT_PRESSED;
    keys->push_back(key);
    return;
  }
  uint16_t scan = SCAN_NULL;
  int modifier = 0;
  if (final_byte == '~') {
    scan = TildeScanCode(n[0]);
    modifier = n.size() > 1 ? n[1] : 0;
  } else {
    scan = LetterScanCode(final_byte);
    // The modifier is normally second, as in ESC [ 1 ; 5 A for Ctrl-Up; a lone number is the
    // modifier itself, as in ESC O 5 P for Ctrl-F1.
    modifier = n.size() > 1 ? n[1] : n[0];
  }
  if (scan == SCAN_NULL) return;  // a sequence we do not know
  EFI_KEY_DATA key = ScanKey(scan);
  key.KeyState.KeyShiftState = ShiftStateOf(modifier);
  keys->push_back(key);
}

void TerminalKeyDecoder::Timeout(std::vector<EFI_KEY_DATA> *keys) {
  // Only a bare ESC becomes a key. Leftover parameters do no harm, as Feed clears them when the
  // next sequence opens.
  if (state_ == State::kEscape) keys->push_back(ScanKey(SCAN_ESC));
  state_ = State::kGround;
  utf8_left_ = 0;
}

}  // namespace host::console
