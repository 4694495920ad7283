// Finding the line that matches a script-control word: the endfor of a for, the for of
// an endfor, a label, the endif or else of an if. Nested pairs are counted, and first
// words compare without regard to case.
#pragma once
#include "shell/script_engine.h"

// One step through a script's lines; the list head ends the walk in both directions.
using ScriptLineStep = LIST_ENTRY *(*)(ScriptRecord &Script, LIST_ENTRY *Line);
LIST_ENTRY *NextScriptLine(ScriptRecord &Script, LIST_ENTRY *Line);
LIST_ENTRY *PreviousScriptLine(ScriptRecord &Script, LIST_ENTRY *Line);

struct TagSearch {
  BOOLEAN MovePast;    // the current line becomes the line one step past the match
  BOOLEAN FindOnly;    // the current line stays where it is
  BOOLEAN WrapAround;  // when nothing matched, search again from the first line
};

// Walks from the line one Step from the current line. The count of open pairs starts at
// 1 (0 with a Label): OpeningTag adds one, ClosingTag takes one (not below 0), and a line
// matches when the count is 0 and, with a Label, its first word is the Label. TRUE when
// a line matched.
BOOLEAN MoveToMatchingTag(ScriptLineStep Step, const CHAR16 *ClosingTag, const CHAR16 *OpeningTag,
                          const CHAR16 *Label, ScriptRecord &Script, TagSearch Search);

// From the line after the current one, the matching "else" (at the if's own depth) or
// "endif", nested ifs counted: the current line becomes the line after it. FALSE (and
// nothing moves) when the script ends first.
BOOLEAN SkipToElseOrEndif(ScriptRecord &Script);
