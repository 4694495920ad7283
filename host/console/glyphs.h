// The characters the console can show, and their UTF-8 form for the terminal and the
// transcript. The set is that of a narrow firmware font: Latin, Greek and Cyrillic
// letters, punctuation, arrows, mathematical signs, box drawing, blocks and shapes.
// Everything here takes one cell, so the grid and the terminal stay aligned.
#pragma once

#include <string>

#include "host/ucs2_text.h"

namespace host::console {

bool IsShownGlyph(char16_t c);
std::string ToUtf8(const std::u16string &text);

}  // namespace host::console
