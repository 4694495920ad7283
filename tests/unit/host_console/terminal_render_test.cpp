// Drawing the grid on a terminal: colours and only what changed.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "screen.h"
#include "terminal_render.h"

namespace {

using host::console::AnsiAttribute;
using host::console::Screen;
using host::console::TerminalRenderer;

struct ColourCase {
  uint8_t attribute;
  const char *sgr;
};

// ANSI: 30-37 foreground, 90-97 bright foreground, 40-47 background, in the order
// black, red, green, yellow, blue, magenta, cyan, white.
const ColourCase kColours[] = {
    {EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK), "\x1b[0;37;40m"},
    {EFI_TEXT_ATTR(EFI_BLUE, EFI_BLACK), "\x1b[0;34;40m"},
    {EFI_TEXT_ATTR(EFI_GREEN, EFI_BLACK), "\x1b[0;32;40m"},
    {EFI_TEXT_ATTR(EFI_CYAN, EFI_BLACK), "\x1b[0;36;40m"},
    {EFI_TEXT_ATTR(EFI_RED, EFI_BLACK), "\x1b[0;31;40m"},
    {EFI_TEXT_ATTR(EFI_MAGENTA, EFI_BLACK), "\x1b[0;35;40m"},
    {EFI_TEXT_ATTR(EFI_BROWN, EFI_BLACK), "\x1b[0;33;40m"},
    {EFI_TEXT_ATTR(EFI_DARKGRAY, EFI_BLACK), "\x1b[0;90;40m"},
    {EFI_TEXT_ATTR(EFI_LIGHTBLUE, EFI_BLACK), "\x1b[0;94;40m"},
    {EFI_TEXT_ATTR(EFI_LIGHTRED, EFI_BLACK), "\x1b[0;91;40m"},
    {EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE), "\x1b[0;93;44m"},
    {EFI_TEXT_ATTR(EFI_WHITE, EFI_RED), "\x1b[0;97;41m"},
    {EFI_TEXT_ATTR(EFI_BLACK, EFI_LIGHTGRAY), "\x1b[0;30;47m"},
    {EFI_TEXT_ATTR(EFI_BLACK, EFI_CYAN), "\x1b[0;30;46m"},
    {EFI_TEXT_ATTR(EFI_BLACK, EFI_BROWN), "\x1b[0;30;43m"},
};

TEST(TerminalRenderTest, MapsTheSixteenColours) {
  for (const ColourCase &c : kColours) EXPECT_EQ(AnsiAttribute(c.attribute), c.sgr) << int(c.attribute);
}

TEST(TerminalRenderTest, DrawsEverythingOnceThenOnlyChanges) {
  Screen screen({{80, 25, true}}, 0, nullptr);
  TerminalRenderer renderer;
  const std::string first = renderer.Update(screen);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u);  // starts by clearing
  EXPECT_EQ(renderer.Update(screen), "");

  screen.SetCursor(10, 2);
  screen.SetAttribute(EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  screen.Output(u"\u2500!");
  // Row 3, column 11: the cell, its colour, the text, then the cursor after it.
  EXPECT_EQ(renderer.Update(screen), "\x1b[3;11H\x1b[0;93;44m\xe2\x94\x80!\x1b[3;13H");

  screen.ShowCursor(false);
  EXPECT_EQ(renderer.Update(screen), "\x1b[?25l");
}

}  // namespace
