// The pager's line counting.
#include "page_counter.h"

BOOLEAN PagerStep(PagerState *State, CHAR16 Character, UINT64 Columns) {
  switch (Character) {
    case u'\n':
      ++State->Lines;
      return TRUE;
    case u'\r':
      State->Column = 0;
      return FALSE;
    case u'\b':
      if (State->Column > 0) --State->Column;
      return FALSE;
    default:
      ++State->Column;
      // On 80 columns, starting from column 0, 78 characters stay on the line and the 79th ends
      // it, setting the column back to 0.
      if (State->Column + 1 < Columns) return FALSE;
      ++State->Lines;
      State->Column = 0;
      return TRUE;
  }
}
