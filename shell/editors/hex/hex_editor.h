// The hex editor's state: the bytes being edited (one flat buffer; a screen line shows 16
// of them), the cursor, the window, what the bytes came from, the clipboard and the
// selection, and the screen's redraw flags.
#pragma once
#include "efi/hii_package.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/status.h"

constexpr UINT32 HexKindDisk = 3;
constexpr UINT32 HexKindMemory = 4;
constexpr UINT32 HexKindFile = 5;
constexpr UINT64 HexLineBytes = 16;

struct HexBuffer {
  UINT8 *Data;
  UINTN Size;
  UINTN Capacity;
  // The cursor: line from 1, byte within it from 1 (one past the data on the last line).
  UINT64 Line;
  UINT64 Byte;
  BOOLEAN HighNibble;
  UINT64 DisplayRow;  // screen row from 2
  UINT64 LowVisible;  // the first line shown
  UINT32 Kind;
  BOOLEAN Modified;
  CHAR16 *FileName;
  BOOLEAN ReadOnly;
  // The disk image: the mapping as given, the range in blocks.
  CHAR16 *DiskName;
  UINT32 BlockSize;
  UINT64 FirstBlock;
  UINT64 BlockCount;
  // The memory image.
  UINT64 MemoryOffset;
  UINT64 MemorySize;
  UINT8 *Clipboard;
  UINTN ClipboardSize;
  // 1-based byte offsets, 0 when not set.
  UINT64 SelectStart;
  UINT64 SelectEnd;
};

struct HexEditor {
  UINTN Rows;
  UINTN Columns;
  UINTN SavedAttribute;
  BOOLEAN RedrawScreen;
  BOOLEAN Exit;
  // What the title showed last.
  BOOLEAN LastModified;
  BOOLEAN LastReadOnly;
  UINT32 LastKind;
  // The fixed-size warning was given and the sizes have not matched since.
  BOOLEAN SizeWarned;
};

extern HexBuffer gHex;
extern HexEditor gHexEditor;
extern EFI_HII_HANDLE gHexHiiHandle;

// hex_buffer.cpp
UINT64 HexLineCount();
UINT64 HexLineLength(UINT64 Line);
// The cursor's byte offset from 0.
UINT64 HexCursorOffset();
// Room for Size bytes; FALSE when pool runs out.
BOOLEAN HexReserve(UINTN Size);
// Removes Count bytes at Offset, copying them to Out when given; the cursor follows.
EFI_STATUS HexDeleteBytes(UINT64 Offset, UINT64 Count, UINT8 *Out);
EFI_STATUS HexInsertClipboard();
EFI_STATUS LoadHexFile(const CHAR16 *Name, BOOLEAN Quiet);
EFI_STATUS SaveHexFile(const CHAR16 *Name);
// Takes Data (Size bytes, pool) as the buffer of Kind; the common end of every load.
VOID HexTakeBytes(UINT8 *Data, UINTN Size, UINT32 Kind, BOOLEAN Quiet);

// hex_sources.cpp: block ranges and memory ranges.
EFI_STATUS LoadHexDisk(const CHAR16 *Device, UINT64 FirstBlock, UINT64 Count, BOOLEAN Quiet);
EFI_STATUS LoadHexMemory(UINT64 Offset, UINT64 Size, BOOLEAN Quiet);
// Writes a disk or memory buffer back at its fixed size.
EFI_STATUS SaveHexFixed();
// The size a disk or memory buffer must keep; 0 for a file.
UINT64 HexFixedSize();
// Loads the buffer of the kind that was shown before, quietly.
VOID HexReloadPrevious(UINT32 Kind);
EFI_STATUS HexOpenDiskCommand();
EFI_STATUS HexOpenMemoryCommand();

// hex_screen.cpp
// The cursor to (Line, Byte), on the first digit unless SecondDigit; the window follows.
VOID HexMoveCursor(UINT64 Line, UINT64 Byte, BOOLEAN SecondDigit);
EFI_STATUS HexRedraw();

// hex_keys.cpp
EFI_STATUS HexHandleKey(const EFI_INPUT_KEY &Key);

// hex_menu.cpp
EFI_STATUS HexAskLine(const CHAR16 *Prompt, UINTN Limit);
// One key of Keys (lower case); Escape gives EscapeAnswer.
CHAR16 HexAskKey(const CHAR16 *Prompt, const CHAR16 *Keys, CHAR16 EscapeAnswer);
EFI_STATUS HexGoToOffsetCommand();
EFI_STATUS HexSaveCommand();
EFI_STATUS HexExitCommand();
EFI_STATUS HexSelectStartCommand();
EFI_STATUS HexSelectEndCommand();
EFI_STATUS HexCutCommand();
EFI_STATUS HexPasteCommand();
EFI_STATUS HexOpenFileCommand();
EFI_STATUS HexHelpCommand();
