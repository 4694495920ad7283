// Turns the bytes a Linux terminal sends into UEFI key data: printable text (UTF-8),
// Enter, Tab, Backspace, Ctrl keys (Ctrl-C is 0x03 with the left Ctrl pressed), and
// the escape sequences of xterm-like terminals and the Linux console for arrows,
// Home/End/Insert/Delete/PgUp/PgDn and F1-F12, with their Shift/Alt/Ctrl modifiers.
// ESC starts a sequence; a lone ESC is Escape only once no more bytes follow in a short
// while, which the caller tells by calling Timeout. Mouse reports (xterm's SGR form,
// CSI < button ; column ; row M or m) and the terminal's answer to the query of its
// mouse mode (CSI ? 1000 ; state $ y) are taken out of the key stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "efi/protocol/simple_text_input.h"

namespace host::console {

// One mouse report: the cell (from 1) and the buttons held after it.
struct MouseReport {
  int column;
  int row;
  bool left;
  bool right;
};

class TerminalKeyDecoder {
 public:
  void Feed(const uint8_t *bytes, size_t count, std::vector<EFI_KEY_DATA> *keys);
  // True while an ESC sequence is unfinished.
  bool Waiting() const { return state_ != State::kGround || utf8_left_ != 0; }
  // No more bytes came: a lone ESC is Escape, an unfinished sequence is dropped.
  void Timeout(std::vector<EFI_KEY_DATA> *keys);
  // The mouse reports decoded so far (the list is emptied).
  std::vector<MouseReport> TakeMouseReports();
  // The terminal said it knows the mouse modes.
  bool MouseKnown() const { return mouse_known_; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };
  void Ground(uint8_t b, std::vector<EFI_KEY_DATA> *keys);
  void FinishCsi(uint8_t final_byte, std::vector<EFI_KEY_DATA> *keys);
  void FinishMouse(uint8_t final_byte);

  State state_ = State::kGround;
  std::string params_;  // CSI/SS3 parameter bytes
  uint32_t utf8_value_ = 0;
  int utf8_left_ = 0;
  std::vector<MouseReport> mouse_;
  bool left_ = false;
  bool right_ = false;
  bool mouse_known_ = false;
};

}  // namespace host::console
