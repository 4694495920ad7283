// The console line editor: the Read member of the standard-input pseudo-file.
//
// Edits one line on the screen: cursor keys, Home/End, insert and overwrite (Insert
// toggles; the mode is kept in ShellInfo), Delete and Backspace, Escape, the history of
// the last 32 lines (Up/Down, F7 lists it), Tab completion of file names and scrolling of
// the console logger's history (Page Up/Page Down). Enter ends the line.
#pragma once
#include "efi/protocol/file.h"

constexpr UINTN LineHistoryLimit = 32;

// BufferSize below 4: BufferSize = 4 and EFI_BUFFER_TOO_SMALL. Otherwise the line goes
// into Buffer, NUL-terminated; BufferSize becomes twice its length (the NUL not counted).
// A failing key read drops the line and returns that error.
EFI_STATUS EFIAPI ReadConsoleLine(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
