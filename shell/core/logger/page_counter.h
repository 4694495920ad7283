// How the pager counts screen lines: a line feed ends one, and so does a character that
// leaves the line one column short of the screen width (the console wraps there).
#pragma once
#include "efi/types.h"

struct PagerState {
  UINT64 Column;  // where the next character goes
  UINT64 Lines;   // screen lines ended since the last prompt
};

// Advances State over Character on a screen Columns wide. TRUE when a screen line ends
// with it, so that the text up to and including it is printed before going on.
BOOLEAN PagerStep(PagerState *State, CHAR16 Character, UINT64 Columns);

// TRUE when a page of Rows lines is full and the prompt is due.
inline BOOLEAN PagerPromptDue(const PagerState &State, UINT64 Rows) { return Rows > 0 && State.Lines == Rows - 1; }
