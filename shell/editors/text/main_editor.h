// The text editor's own state: the screen, the redraw flags, the mouse, the clipboard
// and the exit flag, and the routines the keys and menu commands share.
#pragma once
#include "editors/text_buffer.h"
#include "efi/protocol/simple_pointer.h"

struct MainEditor {
  UINTN Rows;
  UINTN Columns;
  INT32 SavedMode;
  UINTN SavedAttribute;
  BOOLEAN ModeChanged;
  BOOLEAN MouseSupported;
  EFI_SIMPLE_POINTER_PROTOCOL *Mouse;
  INT32 MouseAccumulatorX;
  INT32 MouseAccumulatorY;
  // Redraw flags.
  BOOLEAN RedrawScreen;
  BOOLEAN RedrawAllRows;
  BOOLEAN RedrawCurrentRow;
  BOOLEAN MouseMoved;
  // The values of the last drawing.
  FileBuffer LastDrawn;
  CHAR16 *LastDrawnName;
  EditLine *Clipboard;
  BOOLEAN Exit;
};

extern MainEditor gEditor;

// Menu commands (edit_menu.cpp, edit_search.cpp).
EFI_STATUS GoToLineCommand();
EFI_STATUS SaveFileCommand();
EFI_STATUS ExitCommand();
EFI_STATUS SearchCommand();
EFI_STATUS SearchReplaceCommand();
EFI_STATUS CutLineCommand();
EFI_STATUS PasteLineCommand();
EFI_STATUS OpenFileCommand();
EFI_STATUS FileTypeCommand();
EFI_STATUS HelpCommand();

// The cursor to (Line, Column), the window following (edit_screen.cpp).
VOID MoveCursorTo(UINT64 Line, UINT64 Column);
// Notes what was drawn last, for the next redraw to compare with.
VOID TakeLastDrawn();
EFI_STATUS Redraw();
VOID ApplyMouse(const EFI_SIMPLE_POINTER_STATE &State);

// A key from the loop (edit_keys.cpp).
EFI_STATUS HandleKey(const EFI_INPUT_KEY &Key);

// Asks with the input bar: the prompt, the answer's limit (edit_menu.cpp).
EFI_STATUS AskLine(const CHAR16 *Prompt, UINTN Limit);
// Asks for one key of Keys (case-insensitive, Escape as the letter of Escape); the letter.
CHAR16 AskKey(const CHAR16 *Prompt, const CHAR16 *Keys, CHAR16 Escape);
