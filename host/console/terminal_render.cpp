#include "terminal_render.h"

#include "glyphs.h"

namespace host::console {
namespace {

// UEFI orders the colours blue, green, cyan, red, magenta, brown, gray; ANSI orders
// them red, green, yellow, blue, magenta, cyan, white.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string MoveTo(uint32_t column, uint32_t row) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

std::string AnsiAttribute(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int fg = foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8];
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(40 + kAnsiColour[background]) + "m";
}

std::string TerminalRenderer::Update(const Screen &screen) {
  std::string out;
  if (screen.Columns() != columns_ || screen.Rows() != rows_) {
    columns_ = screen.Columns();
    rows_ = screen.Rows();
    shown_.assign(columns_ * rows_, Cell{0, 0});  // matches no real cell
    out += "\x1b[0m\x1b[2J";
    attribute_ = -1;
    cursor_column_ = -1;
  }
  // Where the terminal's cursor is: where the last update left it.
  int column = cursor_column_;
  int row = cursor_row_;
  auto put = [&](uint32_t c, uint32_t r) {
    const Cell &cell = screen.At(c, r);
    if (cell.attribute != attribute_) {
      out += AnsiAttribute(cell.attribute);
      attribute_ = cell.attribute;
    }
    AppendUtf8(&out, cell.character);
    shown_[r * columns_ + c] = cell;
    row = static_cast<int>(r);
    // After the last column terminals differ on where the cursor is.
    column = c + 1 < columns_ ? static_cast<int>(c + 1) : -1;
  };
  for (uint32_t r = 0; r < rows_; ++r) {
    for (uint32_t c = 0; c < columns_; ++c) {
      if (screen.At(c, r) == shown_[r * columns_ + c]) continue;
      // A short run of unchanged cells is cheaper to write again than to jump over.
      if (row == static_cast<int>(r) && column >= 0 && static_cast<uint32_t>(column) < c && c - column <= 4) {
        for (uint32_t between = column; between < c; ++between) put(between, r);
      } else if (row != static_cast<int>(r) || column != static_cast<int>(c)) {
        out += MoveTo(c, r);
      }
      put(c, r);
    }
  }
  const int want_column = static_cast<int>(screen.CursorColumn());
  const int want_row = static_cast<int>(screen.CursorRow());
  if (!out.empty() || want_column != cursor_column_ || want_row != cursor_row_) {
    out += MoveTo(screen.CursorColumn(), screen.CursorRow());
    cursor_column_ = want_column;
    cursor_row_ = want_row;
  }
  if (static_cast<int>(screen.CursorVisible()) != cursor_visible_) {
    cursor_visible_ = screen.CursorVisible();
    out += cursor_visible_ ? "\x1b[?25h" : "\x1b[?25l";
  }
  return out;
}

}  // namespace host::console
