// The text editor's file buffer: the file as a list of line records, the cursor and
// window positions, and the file's type, name and flags. Files are 8-bit or UCS-2 text
// and keep each line's own line end.
#pragma once
#include "base/list.h"
#include "efi/status.h"

constexpr UINT32 EditLineTag = 0x6c6c6565;  // "eell"

enum EditLineEnd : UINT32 {
  LineEndNone = 0,  // written with the kind of the line before it
  LineEndLf = 1,
  LineEndCr = 2,
  LineEndCrLf = 3,
  LineEndLfCr = 4,
};

struct EditLine {
  UINT32 Tag;
  CHAR16 *Text;   // kept terminated
  UINT64 Size;      // characters in use
  UINT64 Capacity;  // characters the text holds
  UINT32 End;       // EditLineEnd
  LIST_ENTRY Link;
};

enum EditFileType : UINT32 {
  FileTypeAscii = 1,
  FileTypeUnicode = 2,
};

struct ScreenPosition {
  UINT64 Row;
  UINT64 Column;
};

struct FilePosition {
  UINT64 Line;
  UINT64 Column;
};

struct FileBuffer {
  CHAR16 *FileName;
  UINT32 FileType;
  LIST_ENTRY *ListHead;
  EditLine *FirstLine;
  UINT64 LineCount;
  ScreenPosition Display;
  FilePosition File;
  ScreenPosition Mouse;
  FilePosition LowVisible;  // the first line and column shown
  BOOLEAN Modified;
  BOOLEAN Insert;
  BOOLEAN ReadOnly;
  EditLine *CurrentLine;
};

extern FileBuffer gFileBuffer;

using LineList = ListView<EditLine, &EditLine::Link>;
inline LineList Lines() { return LineList(gFileBuffer.ListHead); }

// Defaults, a new-file name with the extension "txt" and an empty line list.
EFI_STATUS FileBufferInit();
// Frees the lines, the list head and the name.
EFI_STATUS FileBufferCleanup();

EFI_STATUS ReadTextFile(const CHAR16 *Name, BOOLEAN Quiet);
EFI_STATUS SaveTextFile(const CHAR16 *Name);
EFI_STATUS SetTextFileName(const CHAR16 *Name);
BOOLEAN IsValidEditName(const CHAR16 *Name);
// "NewFile%d.%s": the first whose number names no file; null when none is free.
CHAR16 *MakeNewFileName(const CHAR16 *Extension);

EditLine *AppendNewLine();
// A new record holding Count characters of Text (sized to them; zeros for a null Text),
// unlinked.
EditLine *NewLine(const CHAR16 *Text, UINT64 Count, UINT32 End);
// Links Line at the end of the list and counts it.
VOID AppendLine(EditLine *Line);
VOID FreeLine(EditLine *Line);
VOID FreeAllLines();
// Line's text followed by Next's; Next's text is freed (the caller unlinks and frees
// Next). EFI_OUT_OF_RESOURCES leaves both lines as they were.
EFI_STATUS JoinWithNextLine(EditLine *Line, EditLine *Next);
VOID DeleteCharAt(EditLine *Line, UINT64 Column);
// Room for at least Capacity characters (and the terminator); FALSE when pool runs out.
BOOLEAN GrowLine(EditLine *Line, UINT64 Capacity);
EditLine *LineAtDistance(INT64 Distance);
VOID ToggleFileType();

// The bytes of the buffer's lines in the buffer's type, as a save writes them: the
// byte-order mark for UCS-2, every line end but the last line's.
struct TextWriter {
  virtual EFI_STATUS Write(const VOID *Data, UINTN Size) = 0;
};
EFI_STATUS WriteTextLines(TextWriter &Writer);
// Writes the file Name with what Fill writes: a new file at once; an existing one (Exists)
// only once the new contents are complete beside it. Sets the status text on failure.
using FileFiller = EFI_STATUS (*)(TextWriter &Writer);
EFI_STATUS WriteFileSafely(const CHAR16 *Name, UINT64 Attributes, BOOLEAN Exists, FileFiller Fill);
// Splits Size bytes of a file into the line list (after FreeAllLines): UCS-2 after a
// byte-order mark, else 8-bit. EFI_LOAD_ERROR for an odd-sized UCS-2 file (nothing
// read), EFI_OUT_OF_RESOURCES with the lines read so far kept.
EFI_STATUS SplitTextIntoLines(const UINT8 *Data, UINTN Size, UINT32 *FileType);
