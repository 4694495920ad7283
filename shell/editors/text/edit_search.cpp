// Search and Search/Replace: exact, case-sensitive matches within one line, from the
// cursor towards the end of the file, never wrapping.
#include "base/memory.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "main_editor.h"

namespace {

// Line points into the buffer's list and is not owned, so a Match is good only while that line
// exists.
struct Match {
  EditLine *Line;
  UINT64 LineNumber;
  UINT64 Column;  // from 1
};

// The first Search in Line at or after index From.
BOOLEAN FindInLine(const EditLine *Line, UINT64 From, const CHAR16 *Search, UINT64 Length, UINT64 *At) {
  if (Length == 0 || Line->Size < Length) return FALSE;
  // Adding to i, not subtracting from Size, keeps the unsigned test right when From lies beyond
  // the end: nothing is found.
  for (UINT64 i = From; i + Length <= Line->Size; ++i) {
    if (Line->Text[i] == Search[0] && CompareMem(Line->Text + i, Search, Length * sizeof(CHAR16)) == 0) {
      *At = i;
      return TRUE;
    }
  }
  return FALSE;
}

// From the cursor plus Offset characters on the current line, then each later line.
BOOLEAN FindFromCursor(const CHAR16 *Search, UINT64 Offset, Match *Found) {
  const UINT64 length = StrLen(Search);
  LineList lines = Lines();
  UINT64 number = gFileBuffer.File.Line;
  // An index from 0, so with Offset 0 a match right at the cursor counts. It holds for the current
  // line only; later lines are searched from their start.
  UINT64 from = gFileBuffer.File.Column - 1 + Offset;
  for (EditLine *line = gFileBuffer.CurrentLine; line != nullptr; line = lines.Next(*line), ++number, from = 0) {
    UINT64 at = 0;
    if (FindInLine(line, from, Search, length, &at)) {
      *Found = {line, number, at + 1};
      return TRUE;
    }
  }
  return FALSE;
}

// Swaps SearchLength characters at index At of Line for Replacement.
EFI_STATUS ReplaceAt(EditLine *Line, UINT64 At, UINT64 SearchLength, const CHAR16 *Replacement) {
  const UINT64 length = StrLen(Replacement);
  const UINT64 size = Line->Size - SearchLength + length;
  // Room is made first, so a failure returns before any text has been moved.
  if (!GrowLine(Line, size)) return EFI_OUT_OF_RESOURCES;
  // The tail moves before the replacement is written, or a longer one would overwrite it. Swapping
  // "bc" for "XYZ" in "abcdef" moves "def" from index 3 to 4 and gives "aXYZdef".
  CopyMem(Line->Text + At + length, Line->Text + At + SearchLength, (Line->Size - At - SearchLength) * sizeof(CHAR16));
  CopyMem(Line->Text + At, Replacement, length * sizeof(CHAR16));
  Line->Size = size;
  Line->Text[size] = 0;
  gFileBuffer.Modified = TRUE;
  return EFI_SUCCESS;
}

// Starts at the cursor, which ShowNextMatch has placed on the match in question, so that one is
// replaced too. The cursor itself does not move.
EFI_STATUS ReplaceAll(const CHAR16 *Search, const CHAR16 *Replacement) {
  const UINT64 searchLength = StrLen(Search);
  const UINT64 replacementLength = StrLen(Replacement);
  LineList lines = Lines();
  UINT64 from = gFileBuffer.File.Column - 1;
  for (EditLine *line = gFileBuffer.CurrentLine; line != nullptr; line = lines.Next(*line), from = 0) {
    UINT64 at = 0;
    while (FindInLine(line, from, Search, searchLength, &at)) {
      EFI_STATUS status = ReplaceAt(line, at, searchLength, Replacement);
      if (EFI_ERROR(status)) return status;
      // Skips the inserted text; otherwise replacing "a" with "aa" would go on finding its own
      // result.
      from = at + replacementLength;
    }
  }
  gEditor.RedrawAllRows = TRUE;
  return EFI_SUCCESS;
}

// The next match shown at the cursor; FALSE (with the status) when there is none.
BOOLEAN ShowNextMatch(const CHAR16 *Search, UINT64 Offset, Match *Found) {
  if (!FindFromCursor(Search, Offset, Found)) {
    SetStatusText(u"Search String Not Found");
    return FALSE;
  }
  MoveCursorTo(Found->LineNumber, Found->Column);
  // The command asks its next question before it returns, so the match has to be drawn now.
  Redraw();
  TakeLastDrawn();
  return TRUE;
}

// The answer to a prompt as a pool copy; null with *Status on Escape or an empty answer
// (when Empty is not allowed).
CHAR16 *AskText(const CHAR16 *Prompt, BOOLEAN Empty, EFI_STATUS *Status) {
  *Status = AskLine(Prompt, 40);
  if (EFI_ERROR(*Status)) return nullptr;
  // *Status is still a success here, so Ended turns an empty answer into a quiet end.
  if (!Empty && InputAnswer()[0] == 0) return nullptr;
  CHAR16 *copy = StrDuplicate(InputAnswer());
  if (copy == nullptr) *Status = EFI_OUT_OF_RESOURCES;
  return copy;
}

// Giving up at a prompt is no error for the command; only lack of memory is passed on.
EFI_STATUS Ended(EFI_STATUS Status) { return Status == EFI_OUT_OF_RESOURCES ? Status : EFI_SUCCESS; }

}  // namespace

EFI_STATUS SearchCommand() {
  EFI_STATUS status = EFI_SUCCESS;
  PoolPtr<CHAR16> search(AskText(u"Enter Search String: ", FALSE, &status));
  if (!search) return Ended(status);
  UINT64 offset = 0;
  for (;;) {
    Match found{};
    if (!ShowNextMatch(search.Get(), offset, &found)) return EFI_SUCCESS;
    if (AskKey(u"Find Next (Yes/No) ?", u"yn", u'n') != u'y') return EFI_SUCCESS;
    // Skips the whole match, so matches do not overlap: "aa" in "aaaa" is found at columns 1 and
    // 3.
    offset = StrLen(search.Get());
  }
}

EFI_STATUS SearchReplaceCommand() {
  EFI_STATUS status = EFI_SUCCESS;
  PoolPtr<CHAR16> search(AskText(u"Enter Search String: ", FALSE, &status));
  if (!search) return Ended(status);
  PoolPtr<CHAR16> replacement(AskText(u"Replace With: ", TRUE, &status));
  // An empty replacement is a copy of length 0, not null, so it passes here and the match is
  // simply deleted.
  if (!replacement) return Ended(status);
  const UINT64 searchLength = StrLen(search.Get());
  const UINT64 replacementLength = StrLen(replacement.Get());
  UINT64 offset = 0;
  for (;;) {
    Match found{};
    if (!ShowNextMatch(search.Get(), offset, &found)) return EFI_SUCCESS;
    CHAR16 answer = AskKey(u"Replace (Yes/No/All/Cancel) ?", u"ynac", u'c');
    if (answer == u'c') return EFI_SUCCESS;
    if (answer == u'n') {
      offset = searchLength;
    } else {
      // Checked only when something is to be replaced, so a read-only file can still be stepped
      // through with No.
      if (gFileBuffer.ReadOnly) {
        SetStatusText(u"Read Only File Can Not Be Modified");
        return EFI_SUCCESS;
      }
      if (answer == u'a') return ReplaceAll(search.Get(), replacement.Get());
      status = ReplaceAt(found.Line, found.Column - 1, searchLength, replacement.Get());
      if (EFI_ERROR(status)) return status;
      // One row is enough, as ShowNextMatch left the cursor on the line of the match.
      gEditor.RedrawCurrentRow = TRUE;
      Redraw();
      TakeLastDrawn();
      offset = replacementLength > 0 ? replacementLength : 1;
    }
    if (AskKey(u"Find Next (Yes/No) ?", u"yn", u'n') != u'y') return EFI_SUCCESS;
  }
}
