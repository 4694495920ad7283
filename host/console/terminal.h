// The Linux terminal back end: standard input in raw mode (so Ctrl-C and Ctrl-S reach
// the firmware as keys), output drawn with ANSI sequences. The terminal's settings are
// restored when the back end closes, at exit, and on every signal that ends the
// process. Mouse reporting is asked for, and the terminal asked whether it knows it;
// window size changes are followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "efi/protocol/simple_text_input.h"
#include "screen.h"
#include "terminal_keys.h"
#include "terminal_render.h"

namespace host::console {

class Terminal {
 public:
  // Nullptr with *error when another terminal back end is open.
  static std::unique_ptr<Terminal> Open(std::string *error);
  ~Terminal();
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  // The terminal's size in cells; 80x25 when it cannot tell.
  uint32_t Columns() const { return columns_; }
  uint32_t Rows() const { return rows_; }

  void Show(const Screen &screen);
  // Appends the keys typed since the last call.
  void ReadKeys(std::vector<EFI_KEY_DATA> *keys);
  // The mouse's reports since the last call: each its movement in cells (column and row
  // differences) and the buttons held.
  std::vector<MouseReport> TakeMouse();
  // The terminal answered that it reports a mouse.
  bool ReportsMouse() const { return decoder_.MouseKnown(); }
  // True once after the window changed its size (Columns and Rows give the new one);
  // the next Show draws every cell again.
  bool TakeResize();

 private:
  Terminal() = default;

  uint32_t columns_ = 80;
  uint32_t rows_ = 25;
  TerminalRenderer renderer_;
  TerminalKeyDecoder decoder_;
  uint64_t last_byte_ms_ = 0;
  bool input_ended_ = false;
  bool mouse_seen_ = false;  // a report came: last_mouse_ is where the mouse is
  MouseReport last_mouse_{};
};

}  // namespace host::console
