/*
 * Takes one code per call off a semicolon-separated list and moves the cursor past it; a code that
 * does not fit is stored as an empty string.
 */
#include "front_page.h"

VOID NextLanguageCode(const CHAR8 **Cursor, CHAR8 *Buffer, UINTN BufferSize) {
  const CHAR8 *s = *Cursor;
  UINTN n = 0;
  while (s[n] && s[n] != ';') ++n;
  if (BufferSize) {
    const bool fits = n < BufferSize;
    UINTN copied = fits ? n : 0;
    for (UINTN i = 0; i < copied; ++i) Buffer[i] = s[i];
    Buffer[copied] = 0;
  }
  *Cursor = s[n] == ';' ? s + n + 1 : s + n;
}
