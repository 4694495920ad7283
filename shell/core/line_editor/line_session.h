// The state of one ReadConsoleLine call, shared by the editing, history and completion
// parts of the line editor.
#pragma once
#include "efi/protocol/shell.h"
#include "efi/protocol/simple_text_output.h"

class LineSession {
 public:
  LineSession(CHAR16 *Buffer, UINTN Limit, UINTN Columns, UINTN Rows);
  ~LineSession();

  // Editing. Each redraws what changed and places the cursor.
  VOID InsertChar(CHAR16 Char);
  VOID DeleteAtCursor();
  VOID Backspace();
  VOID MoveCursor(UINTN Index);
  // Replaces the text from Index on by Text (cut to the limit); the cursor goes to its end.
  VOID ReplaceFrom(UINTN Index, const CHAR16 *Text);
  VOID Clear();
  // Enter: the line end is printed behind the text.
  VOID FinishLine();

  // History (ShellInfo's list, oldest first).
  VOID HistoryUp();
  VOID HistoryDown();
  VOID ListHistory();
  VOID RememberLine() const;

  // Tab completion runs: each Tab takes the next match.
  VOID CompleteFileName();
  VOID EndCompletion();

  UINTN Length() const { return length_; }
  UINTN Cursor() const { return cursor_; }
  const CHAR16 *Text() const { return line_; }

 private:
  VOID Redraw(UINTN From, UINTN OldLength);
  VOID PlaceAt(UINTN Index);
  VOID PlaceCursor();
  VOID WriteText(const CHAR16 *Text, UINTN Count);
  VOID HistoryMove(LIST_ENTRY *Target);
  BOOLEAN StartCompletion();
  BOOLEAN IsCandidate(const EFI_SHELL_FILE_INFO &Entry) const;

  CHAR16 *line_;
  UINTN maxLength_;  // characters the line may hold
  UINTN length_ = 0;
  UINTN cursor_ = 0;
  UINTN columns_;
  UINTN rows_;
  INTN startColumn_;
  INTN startRow_;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out_;
  LIST_ENTRY *historyPosition_;

  EFI_SHELL_FILE_INFO *matches_ = nullptr;
  EFI_SHELL_FILE_INFO *currentMatch_ = nullptr;
  UINTN replaceStart_ = 0;
  BOOLEAN directoriesOnly_ = FALSE;
};
