// Matching script-control words across a script's lines.
#include "tag_matching.h"

#include "base/char_class.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/command_registration.h"

namespace {

// A pool copy of the first word of Text: leading blanks and tabs skipped, cut at the
// first blank.
CHAR16 *FirstWordOf(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  Text = SkipBlanks(Text);
  UINTN length = 0;
  while (Text[length] != u'\0' && Text[length] != u' ') ++length;
  CHAR16 *word = AllocateZeroPoolOf<CHAR16>(length + 1);
  if (word == nullptr) return nullptr;
  CopyMem(word, Text, length * sizeof(CHAR16));
  return word;
}

bool SameWord(const CHAR16 *Word, const CHAR16 *Tag) { return CompareCommandNames(Word, Tag) == 0; }

struct TagMatcher {
  const CHAR16 *ClosingTag;
  const CHAR16 *OpeningTag;
  const CHAR16 *Label;
  UINTN Open;

  bool Matches(ScriptLine &Line) {
    PoolPtr<CHAR16> word(FirstWordOf(Line.Text));
    if (!word) return false;
    if (SameWord(word.Get(), OpeningTag)) {
      ++Open;
    } else if (SameWord(word.Get(), ClosingTag)) {
      if (Open > 0) --Open;
    }
    if (Open != 0) return false;
    return Label == nullptr || SameWord(word.Get(), Label);
  }
};

ScriptLine *LineAt(ScriptRecord &Script, LIST_ENTRY *Link) {
  if (Link == nullptr || Link == &Script.Lines) return nullptr;
  return ContainerOf(Link, &ScriptLine::Link);
}

}  // namespace

LIST_ENTRY *NextScriptLine(ScriptRecord &Script, LIST_ENTRY *Line) {
  return Line == &Script.Lines ? Line : Line->ForwardLink;
}

LIST_ENTRY *PreviousScriptLine(ScriptRecord &Script, LIST_ENTRY *Line) {
  return Line == &Script.Lines ? Line : Line->BackLink;
}

BOOLEAN MoveToMatchingTag(ScriptLineStep Step, const CHAR16 *ClosingTag, const CHAR16 *OpeningTag,
                          const CHAR16 *Label, ScriptRecord &Script, TagSearch Search) {
  TagMatcher matcher{ClosingTag, OpeningTag, Label, static_cast<UINTN>(Label == nullptr ? 1 : 0)};
  LIST_ENTRY *start = Script.CurrentLine;
  LIST_ENTRY *found = nullptr;
  for (LIST_ENTRY *link = Step(Script, start); found == nullptr && link != &Script.Lines; link = Step(Script, link)) {
    if (matcher.Matches(*LineAt(Script, link))) found = link;
  }
  if (found == nullptr && Search.WrapAround) {
    // The count goes on from where the first pass left it.
    for (LIST_ENTRY *link = Script.Lines.ForwardLink; found == nullptr && link != &Script.Lines && link != start;
         link = link->ForwardLink) {
      if (matcher.Matches(*LineAt(Script, link))) found = link;
    }
  }
  if (found == nullptr) return FALSE;
  if (!Search.FindOnly) Script.CurrentLine = Search.MovePast ? Step(Script, found) : found;
  return TRUE;
}

BOOLEAN SkipToElseOrEndif(ScriptRecord &Script) {
  UINTN depth = 1;
  for (LIST_ENTRY *link = NextScriptLine(Script, Script.CurrentLine); link != &Script.Lines;
       link = link->ForwardLink) {
    PoolPtr<CHAR16> word(FirstWordOf(LineAt(Script, link)->Text));
    if (!word) continue;
    bool matched = false;
    if (SameWord(word.Get(), u"If")) {
      ++depth;
    } else if (depth == 1 && SameWord(word.Get(), u"else")) {
      matched = true;
    } else if (SameWord(word.Get(), u"endif")) {
      matched = --depth == 0;
    }
    if (matched) {
      Script.CurrentLine = link->ForwardLink;
      return TRUE;
    }
  }
  return FALSE;
}
