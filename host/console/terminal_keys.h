// Turns the bytes a Linux terminal sends into UEFI key data: printable text (UTF-8),
// Enter, Tab, Backspace, Ctrl keys (Ctrl-C is 0x03 with the left Ctrl pressed), and
// the escape sequences of xterm-like terminals and the Linux console for arrows,
// Home/End/Insert/Delete/PgUp/PgDn and F1-F12, with their Shift/Alt/Ctrl modifiers.
// ESC starts a sequence; a lone ESC is Escape only once no more bytes follow in a short
// while, which the caller tells by calling Timeout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "efi/protocol/simple_text_input.h"

namespace host::console {

class TerminalKeyDecoder {
 public:
  void Feed(const uint8_t *bytes, size_t count, std::vector<EFI_KEY_DATA> *keys);
  // True while an ESC sequence is unfinished.
  bool Waiting() const { return state_ != State::kGround || utf8_left_ != 0; }
  // No more bytes came: a lone ESC is Escape, an unfinished sequence is dropped.
  void Timeout(std::vector<EFI_KEY_DATA> *keys);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };
  void Ground(uint8_t b, std::vector<EFI_KEY_DATA> *keys);
  void FinishCsi(uint8_t final_byte, std::vector<EFI_KEY_DATA> *keys);

  State state_ = State::kGround;
  std::string params_;  // CSI/SS3 parameter bytes
  uint32_t utf8_value_ = 0;
  int utf8_left_ = 0;
};

}  // namespace host::console
