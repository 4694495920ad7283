/*
 * Keeps a grid of cells and a cursor and applies text to them, passing what it shows on to the
 * transcript if there is one. Output handles one character at a time and calls NewLine to go down
 * or scroll, while moving the cursor, clearing and changing modes break the transcript's line. The
 * grid is sized for the current mode, so a change of mode_ must be followed by Clear before cells
 * are used again.
 */
#include "screen.h"

#include <algorithm>

#include "efi/protocol/simple_text_input.h"
#include "glyphs.h"

namespace host::console {

// Has to accept the same characters as Output, which handles these three itself and leaves the
// rest to IsShownGlyph.
bool IsOutputCharacter(char16_t c) {
  return c == CHAR_CARRIAGE_RETURN || c == CHAR_LINEFEED || c == CHAR_BACKSPACE || IsShownGlyph(c);
}

Screen::Screen(std::vector<TextMode> modes, uint32_t start_mode, Transcript *transcript)
    : modes_(std::move(modes)), mode_(start_mode), transcript_(transcript) {
  cells_.assign(Columns() * Rows(), Cell{u' ', attribute_});
}

bool Screen::SetMode(uint32_t mode) {
  if (mode >= modes_.size() || !modes_[mode].available) return false;
  mode_ = mode;
  Clear();
  return true;
}

void Screen::ChangeModes(std::vector<TextMode> modes, uint32_t mode) {
  modes_ = std::move(modes);
  mode_ = mode < modes_.size() ? mode : 0;
  Clear();
}

void Screen::Clear() {
  cells_.assign(Columns() * Rows(), Cell{u' ', attribute_});
  top_ = 0;
  column_ = 0;
  row_ = 0;
  if (transcript_) transcript_->Break();
}

bool Screen::SetCursor(uint32_t column, uint32_t row) {
  if (column >= Columns() || row >= Rows()) return false;
  if ((column != column_ || row != row_) && transcript_) transcript_->Break();
  column_ = column;
  row_ = row;
  return true;
}

void Screen::NewLine() {
  if (row_ + 1 < Rows()) {
    ++row_;
    return;
  }
  // Scroll: the top row goes, a blank row in the current attribute comes in.
  top_ = (top_ + 1) % Rows();
  // Once top_ has moved, the bottom row is the old top row: with 25 rows and top_ going from 0 to
  // 1, row 24 is ring row 25 - 25 = 0.
  const auto bottom = cells_.begin() + static_cast<ptrdiff_t>(Index(0, Rows() - 1));
  std::fill(bottom, bottom + Columns(), Cell{u' ', attribute_});
}

bool Screen::Output(const char16_t *text) {
  bool all_known = true;
  for (; *text != 0; ++text) {
    const char16_t c = *text;
    switch (c) {
      case CHAR_CARRIAGE_RETURN:
        column_ = 0;
        if (transcript_) transcript_->CarriageReturn();
        break;
      case CHAR_LINEFEED:
        NewLine();
        if (transcript_) transcript_->LineFeed();
        break;
      case CHAR_BACKSPACE:
        if (column_ > 0) {
          --column_;
        } else if (row_ > 0) {
          --row_;
          column_ = Columns() - 1;
        }
        if (transcript_) transcript_->Backspace();
        break;
      default:
        if (!IsShownGlyph(c)) {
          all_known = false;
          break;
        }
        cells_[Index(column_, row_)] = Cell{c, attribute_};
        if (transcript_) transcript_->Character(c);
        // The transcript is not told of this wrap, only of a line feed in the text.
        if (++column_ == Columns()) {
          column_ = 0;
          NewLine();
        }
        break;
    }
  }
  return all_known;
}

std::vector<std::string> Screen::Lines() const {
  std::vector<std::string> lines;
  for (uint32_t r = 0; r < Rows(); ++r) {
    std::u16string row;
    for (uint32_t c = 0; c < Columns(); ++c) row.push_back(At(c, r).character);
    // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    row.erase(row.find_last_not_of(u' ') + 1);
    lines.push_back(ToUtf8(row));
  }
  return lines;
}

}  // namespace host::console
