// The screen model shared by both back ends: a grid of cells (character and
// attribute), the text modes, the cursor and the current attribute, and what
// OutputString does with each character. Text shown is also handed to a transcript
// when there is one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transcript.h"

namespace host::console {

struct Cell {
  char16_t character = u' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell &) const = default;
};

struct TextMode {
  uint32_t columns;
  uint32_t rows;
  bool available;  // the back end can show it
};

inline constexpr uint8_t kDefaultAttribute = 0x07;  // light gray on black

class Screen {
 public:
  // Starts in start_mode, cleared, with the default attribute and a visible cursor.
  Screen(std::vector<TextMode> modes, uint32_t start_mode, Transcript *transcript);

  const std::vector<TextMode> &Modes() const { return modes_; }
  uint32_t Mode() const { return mode_; }
  uint32_t Columns() const { return modes_[mode_].columns; }
  uint32_t Rows() const { return modes_[mode_].rows; }
  uint32_t CursorColumn() const { return column_; }
  uint32_t CursorRow() const { return row_; }
  bool CursorVisible() const { return cursor_visible_; }
  uint8_t Attribute() const { return attribute_; }
  const Cell &At(uint32_t column, uint32_t row) const { return cells_[Index(column, row)]; }

  // False when the mode does not exist or is not available.
  bool SetMode(uint32_t mode);
  // Other modes (the display changed its size): mode becomes current, cleared.
  void ChangeModes(std::vector<TextMode> modes, uint32_t mode);
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  void Clear();
  // False when the position is outside the grid.
  bool SetCursor(uint32_t column, uint32_t row);
  void ShowCursor(bool visible) { cursor_visible_ = visible; }

  // Writes a NUL-terminated string: CR to column 0, LF a row down (scrolling at the
  // bottom), BS a column back (to the end of the row above at column 0), anything
  // else shown when it is a known glyph; writing the last column wraps at once.
  // False when some characters were not known glyphs (they were skipped).
  bool Output(const char16_t *text);

  // Each row as UTF-8 with trailing blanks removed.
  std::vector<std::string> Lines() const;

 private:
  void NewLine();
  // The grid is a ring of rows: scrolling moves top_ on instead of every cell.
  size_t Index(uint32_t column, uint32_t row) const {
    uint32_t ring_row = top_ + row;  // both below Rows(), so one subtraction wraps it
    if (ring_row >= Rows()) ring_row -= Rows();
    return static_cast<size_t>(ring_row) * Columns() + column;
  }

  std::vector<TextMode> modes_;
  uint32_t mode_;
  std::vector<Cell> cells_;
  uint32_t top_ = 0;  // the ring row shown as row 0
  uint32_t column_ = 0;
  uint32_t row_ = 0;
  uint8_t attribute_ = kDefaultAttribute;
  bool cursor_visible_ = true;
  Transcript *transcript_;
};

// Whether OutputString can show the character (TestString's question).
bool IsOutputCharacter(char16_t c);

}  // namespace host::console
