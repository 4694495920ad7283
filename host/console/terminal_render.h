// Brings a terminal's display up to date with the screen model, writing only the cells
// that changed: cursor positioning, the 16 UEFI colours as ANSI colours, UTF-8 text,
// and the cursor's place and visibility.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen.h"

namespace host::console {

// The select-graphic-rendition sequence for a UEFI attribute (foreground bits 0-3,
// background bits 4-6).
std::string AnsiAttribute(uint8_t attribute);

class TerminalRenderer {
 public:
  // The bytes that make the terminal show the screen as it is now.
  std::string Update(const Screen &screen);

 private:
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
  std::vector<Cell> shown_;
  int attribute_ = -1;  // the terminal's current one; -1 unknown
  int cursor_column_ = -1;
  int cursor_row_ = -1;
  int cursor_visible_ = -1;
};

}  // namespace host::console
