// The screen widgets the editors share: the title bar on the top row, the status bar and
// the input bar on the bottom row, and the menu that maps function and control keys to
// the editor's commands. Each keeps its state in static storage (one editor runs at a
// time); the editor sets them up at its start and cleans them up at its end. Rows are
// counted from 1, columns from 0.
#pragma once
#include "efi/protocol/simple_text_input.h"
#include "efi/status.h"

using EditorCommand = EFI_STATUS (*)();

// One menu row: the function key (a scan code, for reading) and its command. The table
// ends with a row without command.
struct EditorMenuItem {
  UINT16 FunctionKey;
  EditorCommand Command;
};

// The control-key table: index = the key's character, 0 to 26; null for none.
constexpr UINTN ControlKeyCount = 27;

// The value with all bits set: no line or column to show.
constexpr UINT64 NoPosition = ~static_cast<UINT64>(0);

// Title bar kinds.
enum EditorKind : UINT32 {
  EditorKindNone = 0,
  EditorKindAscii = 1,
  EditorKindUnicode = 2,
  EditorKindDisk = 3,
  EditorKindMemory = 4,
};

// The bars' colours: the console attribute with foreground and background exchanged.
UINTN InverseAttribute(UINTN Attribute);
UINTN TitleInverseAttribute(UINTN Attribute);

// Writes Text at (Column, Row 0-based) as it stands: no format, no colour escape.
VOID PutTextAt(UINTN Column, UINTN Row, const CHAR16 *Text);

// Blanks over Row (0 taken as 1); the bottom-right cell of the screen (Row == LastRow)
// is never written.
VOID ClearScreenRow(UINTN Row, UINTN Columns, UINTN LastRow);

EFI_STATUS SetTitleText(const CHAR16 *Text);
EFI_STATUS RefreshTitleBar(const CHAR16 *FileName, UINT32 Kind, BOOLEAN ReadOnly, BOOLEAN Modified, UINTN Columns,
                           UINTN Rows, UINT64 Offset, UINT64 Size);
VOID TitleBarCleanup();

// Clears both flags, then asks for a refresh, with an empty text.
EFI_STATUS StatusBarInit();
EFI_STATUS SetStatusText(const CHAR16 *Text);
const CHAR16 *StatusText();
// Something the bar shows may have changed.
VOID StatusBarWantRefresh();
BOOLEAN StatusBarWantsRefresh();
EFI_STATUS RefreshStatusBar(UINTN Row, UINTN Columns, UINT64 Line, UINT64 Column, BOOLEAN Insert);
VOID StatusBarCleanup();

EFI_STATUS LoadMenuTable(const EditorMenuItem *Items, const EditorCommand *ControlKeys);
EFI_STATUS DispatchFunctionKey(const EFI_INPUT_KEY &Key);
// EFI_NOT_FOUND when the key's character has no command; else EFI_SUCCESS, whatever the
// command returned.
EFI_STATUS DispatchControlKey(const EFI_INPUT_KEY &Key);
VOID MenuCleanup();

VOID InputBarInit();
EFI_STATUS SetInputPrompt(const CHAR16 *Prompt);
EFI_STATUS SetInputLimit(UINTN Limit);
// EFI_SUCCESS, or EFI_NOT_READY when the user pressed Escape (the answer is then empty).
EFI_STATUS ReadInputLine(UINTN Row, UINTN Columns);
// The answer of the last input ("" before any).
const CHAR16 *InputAnswer();
VOID InputBarCleanup();
