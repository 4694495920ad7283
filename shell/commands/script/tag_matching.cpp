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
  // The zeroed extra character ends the word, since CopyMem copies only its length. An empty line
  // gives an empty word; null means that there was no text or no memory.
  CHAR16 *word = AllocateZeroPoolOf<CHAR16>(length + 1);
  if (word == nullptr) return nullptr;
  CopyMem(word, Text, length * sizeof(CHAR16));
  return word;
}

bool SameWord(const CHAR16 *Word, const CHAR16 *Tag) { return CompareCommandNames(Word, Tag) == 0; }

// Open carries the nesting count from one line to the next, so one matcher has to see the lines in
// the order of the walk, each once.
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
      // A search for a label starts at 0, so the closing tag of a block that the search started in
      // leaves the count at 0, and labels after it can still match.
      if (Open > 0) --Open;
    }
    // Lines inside a nested pair never match, so a label there is passed over. Without a label the
    // count starts at 1, and it first reaches 0 on the closing tag that matches.
    if (Open != 0) return false;
    return Label == nullptr || SameWord(word.Get(), Label);
  }
};

// The list head is not embedded in a ScriptLine, so it must not reach ContainerOf; it gives null
// instead.
ScriptLine *LineAt(ScriptRecord &Script, LIST_ENTRY *Link) {
  if (Link == nullptr || Link == &Script.Lines) return nullptr;
  return ContainerOf(Link, &ScriptLine::Link);
}

enum class TagKind { Other, Opening, Closing };

TagKind KindOf(const ScriptLine &Line, const CHAR16 *ClosingTag, const CHAR16 *OpeningTag) {
  PoolPtr<CHAR16> word(FirstWordOf(Line.Text));
  if (!word) return TagKind::Other;
  if (SameWord(word.Get(), OpeningTag)) return TagKind::Opening;
  return SameWord(word.Get(), ClosingTag) ? TagKind::Closing : TagKind::Other;
}

// The match of every line for one search, in two passes over the lines: a walk from line
// L that starts with the count 1 ends at the first line X after it where the count of
// openings minus closings from the start, P, falls to P(L) - 1. So a nest of n blocks
// costs n, not n squared.
ScriptTagTable *BuildTagTable(ScriptRecord &Script, BOOLEAN Forward, const CHAR16 *ClosingTag,
                              const CHAR16 *OpeningTag) {
  ScriptLine *last = LineAt(Script, Script.Lines.BackLink);
  if (last == nullptr) return nullptr;
  // The arrays are indexed by line number, so this relies on the last line having the highest one.
  const UINT64 size = last->LineNumber + 1;
  // The header and its Match array share one allocation, so a single FreePool releases both.
  auto *table = static_cast<ScriptTagTable *>(AllocateZeroPool(sizeof(ScriptTagTable) + size * sizeof(LIST_ENTRY *)));
  PoolPtr<INTN> depth(AllocateZeroPoolOf<INTN>(size));
  // Counts run from -size to size. With the offset size + 1 the lowest index used is 0 (for -size
  // - 1) and the highest is 2 * size + 1.
  PoolPtr<LIST_ENTRY *> next_at(AllocateZeroPoolOf<LIST_ENTRY *>(2 * size + 3));
  if (table == nullptr || !depth || !next_at) {
    FreePool(table);
    return nullptr;
  }
  table->Forward = Forward;
  // The table keeps the tag pointers, not copies, and TagTableFor compares through them later, so
  // the texts must live as long as the table.
  table->ClosingTag = ClosingTag;
  table->OpeningTag = OpeningTag;
  table->Size = size;
  table->Match = reinterpret_cast<LIST_ENTRY **>(table + 1);

  LIST_ENTRY *head = &Script.Lines;
  auto step = [Forward](LIST_ENTRY *Link) { return Forward ? Link->ForwardLink : Link->BackLink; };
  auto step_back = [Forward](LIST_ENTRY *Link) { return Forward ? Link->BackLink : Link->ForwardLink; };
  INTN count = 0;
  // The first pass stores at each line the count up to and including it, in the direction of the
  // search. For the lines for, for, endfor, endfor the counts are 1, 2, 1, 0.
  for (LIST_ENTRY *link = step(head); link != head; link = step(link)) {
    ScriptLine &line = *LineAt(Script, link);
    TagKind kind = KindOf(line, ClosingTag, OpeningTag);
    count += kind == TagKind::Opening ? 1 : kind == TagKind::Closing ? -1 : 0;
    depth[line.LineNumber] = count;
  }
  const INTN offset = static_cast<INTN>(size) + 1;
  for (LIST_ENTRY *link = step_back(head); link != head; link = step_back(link)) {
    ScriptLine &line = *LineAt(Script, link);
    const INTN here = depth[line.LineNumber];
    // A null entry means that no line matches from here.
    table->Match[line.LineNumber] = next_at[here - 1 + offset];
    next_at[here + offset] = link;
  }
  return table;
}

// The remembered table of the search, made on its first use; null without memory.
ScriptTagTable *TagTableFor(ScriptRecord &Script, BOOLEAN Forward, const CHAR16 *ClosingTag,
                            const CHAR16 *OpeningTag) {
  // Tables hang on the script and point at its line links, so they hold good only while its lines
  // stay unchanged.
  for (ScriptTagTable *table = Script.TagTables; table != nullptr; table = table->Next) {
    if (table->Forward == Forward && StrCmp(table->ClosingTag, ClosingTag) == 0 &&
        StrCmp(table->OpeningTag, OpeningTag) == 0) {
      return table;
    }
  }
  ScriptTagTable *table = BuildTagTable(Script, Forward, ClosingTag, OpeningTag);
  if (table == nullptr) return nullptr;
  table->Next = Script.TagTables;
  Script.TagTables = table;
  return table;
}

}  // namespace

// The list is circular, so a step from the head would start again at the first line; staying on
// the head is what ends a walk.
LIST_ENTRY *NextScriptLine(ScriptRecord &Script, LIST_ENTRY *Line) {
  return Line == &Script.Lines ? Line : Line->ForwardLink;
}

LIST_ENTRY *PreviousScriptLine(ScriptRecord &Script, LIST_ENTRY *Line) {
  return Line == &Script.Lines ? Line : Line->BackLink;
}

BOOLEAN MoveToMatchingTag(ScriptLineStep Step, const CHAR16 *ClosingTag, const CHAR16 *OpeningTag,
                          const CHAR16 *Label, ScriptRecord &Script, TagSearch Search) {
  LIST_ENTRY *start = Script.CurrentLine;
  LIST_ENTRY *found = nullptr;
  ScriptLine *from = LineAt(Script, start);
  // A table knows only the plain forward and backward walks; a label, a wrap-around or another
  // Step needs the line-by-line walk below.
  if (Label == nullptr && !Search.WrapAround && from != nullptr && (Step == NextScriptLine || Step == PreviousScriptLine)) {
    // A search without a label always ends where it ended before.
    ScriptTagTable *table = TagTableFor(Script, Step == NextScriptLine, ClosingTag, OpeningTag);
    // Without a table, for lack of memory, the search falls through to the walk, which finds the
    // same line more slowly.
    if (table != nullptr && from->LineNumber < table->Size) {
      found = table->Match[from->LineNumber];
      if (found == nullptr) return FALSE;
      // The step past the match goes in the direction of the search, so a backward search ends on
      // the line before it.
      if (!Search.FindOnly) Script.CurrentLine = Search.MovePast ? Step(Script, found) : found;
      return TRUE;
    }
  }
  TagMatcher matcher{ClosingTag, OpeningTag, Label, static_cast<UINTN>(Label == nullptr ? 1 : 0)};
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

// The depth starts at 1 for the if on the current line, which the walk does not visit. A nested if
// raises it to 2, where an else is ignored; its endif brings it back to 1, and the next else or
// endif at that level matches.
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
      // When the match is the script's last line, the current line becomes the list head, which
      // means the end of the script.
      Script.CurrentLine = link->ForwardLink;
      return TRUE;
    }
  }
  return FALSE;
}
