// Text routines of the command-line processor: trimming, escaped searches, replacement
// and the pipe test.
#include "base/char_class.h"
#include "base/memory.h"
#include "base/string.h"
#include "shell/command_line.h"

// Supplies the low-level text work on which expansion, splitting and pipe detection rest. The
// routines share no state: trimming edits the caller's buffer, replacement fills a second buffer,
// and the searches return pointers into the text they were given. Here start and end close in on
// the text to keep, end stopping at start so that a blank line becomes empty, and the rest moves
// to the front of the same buffer.
VOID TrimBlanks(CHAR16 *Text) {
  if (Text == nullptr) return;
  UINTN length = StrLen(Text);
  UINTN start = 0;
  while (start < length && IsBlank(Text[start])) ++start;
  UINTN end = length;
  while (end > start && IsBlank(Text[end - 1])) --end;
  CopyMem(Text, Text + start, (end - start) * sizeof(CHAR16));
  Text[end - start] = u'\0';
}

// When nothing matches, the result points at the terminator and is not null; null is returned only
// for a null Text. A null Set therefore yields the end of the text.
const CHAR16 *FindFirstOf(const CHAR16 *Text, const CHAR16 *Set, CHAR16 Escape) {
  if (Text == nullptr) return nullptr;
  const CHAR16 *walker = Text;
  while (*walker != u'\0') {
    if (*walker == Escape) {
      ++walker;
      // An escape at the very end has nothing to skip, and stepping further would pass the
      // terminator.
      if (*walker != u'\0') ++walker;
      continue;
    }
    if (Set != nullptr && StrChr(Set, *walker) != nullptr) return walker;
    ++walker;
  }
  return walker;
}

const CHAR16 *FindUnescaped(const CHAR16 *Text, const CHAR16 *Sub) {
  if (Text == nullptr || Sub == nullptr) return nullptr;
  const CHAR16 *from = Text;
  while (const CHAR16 *found = StrStr(from, Sub)) {
    if (found == Text || found[-1] != u'^') return found;
    from = found + 1;
  }
  return nullptr;
}

EFI_STATUS CopyReplacing(const CHAR16 *Source, CHAR16 *Dest, UINTN DestSize, const CHAR16 *Search,
                         const CHAR16 *Replace, BOOLEAN SkipEscaped) {
  if (Source == nullptr || Dest == nullptr || Search == nullptr || Replace == nullptr) return EFI_INVALID_PARAMETER;
  if (Source[0] == u'\0' || Search[0] == u'\0') return EFI_INVALID_PARAMETER;
  UINTN capacity = DestSize / sizeof(CHAR16);  // characters, the terminator included
  if (capacity == 0) return EFI_BUFFER_TOO_SMALL;
  // Clearing the whole buffer first keeps the result terminated after each append, which leaves at
  // least one character free. Source must therefore not lie in Dest.
  ZeroMem(Dest, capacity * sizeof(CHAR16));
  UINTN search_length = StrLen(Search);
  UINTN replace_length = StrLen(Replace);
  UINTN used = 0;
  auto append = [&](const CHAR16 *Text, UINTN Count) {
    if (used + Count + 1 > capacity) return false;
    CopyMem(Dest + used, Text, Count * sizeof(CHAR16));
    used += Count;
    return true;
  };
  const CHAR16 *walker = Source;
  while (*walker != u'\0') {
    // The search goes on in Source only, so replaced text is not searched again. An escaped match
    // is copied along with its '^'.
    if (StrnCmp(walker, Search, search_length) == 0 && !(SkipEscaped && walker != Source && walker[-1] == u'^')) {
      if (!append(Replace, replace_length)) return EFI_BUFFER_TOO_SMALL;
      walker += search_length;
      continue;
    }
    if (!append(walker, 1)) return EFI_BUFFER_TOO_SMALL;
    ++walker;
  }
  return EFI_SUCCESS;
}

namespace {

// Whether an unescaped double quote follows Position.
bool QuoteFollows(const CHAR16 *Position) {
  for (const CHAR16 *walker = Position + 1; *walker != u'\0'; ++walker) {
    if (*walker == u'"' && walker[-1] != u'^') return true;
  }
  return false;
}

}  // namespace

// In a "b | c" | d the first bar is quoted and a closing quote follows, so the second is returned.
// A character after '^' is passed over, so an escaped quote does not change the quoting.
const CHAR16 *FindPipeBar(const CHAR16 *Line) {
  if (Line == nullptr) return nullptr;
  bool quoted = false;
  for (const CHAR16 *walker = Line; *walker != u'\0'; ++walker) {
    if (walker != Line && walker[-1] == u'^') continue;
    if (*walker == u'"') {
      quoted = !quoted;
    } else if (*walker == u'|' && (!quoted || !QuoteFollows(walker))) {
      // Outside quotes, or after an opening quote that is never closed.
      return walker;
    }
  }
  return nullptr;
}

BOOLEAN ContainsPipe(const CHAR16 *Line) { return FindPipeBar(Line) != nullptr; }
