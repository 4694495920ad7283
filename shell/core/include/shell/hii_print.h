// The client library's output side: HII strings and formats printed with colour escapes,
// questions asked at the console, hexadecimal dumps, and writing to the command's
// standard output.
//
// Colour escapes, applied after formatting (so an argument that holds one switches colours
// too): "%E" yellow, "%H" white, "%B" light blue, "%V" light green, each over the current
// background, "%N" the attribute in force before; "^%" a literal percent sign. At most
// 16000 bytes of output a call.
#pragma once
#include <stdarg.h>

#include "efi/hii_package.h"
#include "efi/status.h"

// Column and row -1 (either): at the cursor.
constexpr INT32 AtCursor = -1;

// Fetches the string of Token in the best of Language (8-bit, may be null), "PlatformLang"
// and the package's first language, formats it and prints it. EFI_DEVICE_ERROR (nothing
// printed) when there is no such string.
EFI_STATUS PrintHiiAt(INT32 Column, INT32 Row, const CHAR8 *Language, UINT16 Token, EFI_HII_HANDLE HiiHandle, ...);
// EFI_INVALID_PARAMETER for a null Format.
EFI_STATUS PrintFormatAt(INT32 Column, INT32 Row, const CHAR16 *Format, ...);
EFI_STATUS RenderColourEscapes(INT32 Column, INT32 Row, const CHAR16 *Format, va_list Args);
// Prints the string of Token (its only conversion one "%s") with Data in place of the
// "%s", as data: its characters as they stand, in the colour the string's escapes set
// before it; no colour escape or "^%" of Data is applied. For names: a file "%Hx" shows
// as "%Hx".
EFI_STATUS PrintHiiDataAt(INT32 Column, INT32 Row, UINT16 Token, EFI_HII_HANDLE HiiHandle, const CHAR16 *Data);

// Writes Text (without its NUL) to the command's standard output; an empty text writes
// nothing. Through the older ShellInterface the size is in bytes only when the command
// line held redirections. EFI_UNSUPPORTED when the client library is not bound.
EFI_STATUS WriteToStdOut(const CHAR16 *Text);

enum AskKind : UINT32 {
  AskYesNo = 0,
  AskYesNoCancel = 1,
  AskFreeText = 2,
  AskQuitContinue = 3,
  AskYesNoAllCancel = 4,
  AskEnterKey = 5,
  AskAnyKey = 6,
};
enum AskAnswer : UINT32 {
  AnswerYes = 0,
  AnswerNo = 1,
  AnswerCancel = 2,
  AnswerQuit = 3,
  AnswerContinue = 4,
  AnswerAll = 5,
  AnswerPending = 6,
};

// Prints Prompt (null: nothing) and reads keys until an answer is given. *Answer receives
// a pool buffer the caller frees: for AskFreeText the typed text (only when something was
// typed), else a 32-bit AskAnswer. Without an Answer pointer the buffer is freed.
// EFI_ABORTED on a break request while waiting.
EFI_STATUS AskUser(AskKind Kind, const CHAR16 *Prompt, VOID **Answer);
EFI_STATUS AskUserHii(AskKind Kind, UINT16 Token, EFI_HII_HANDLE HiiHandle, VOID **Answer);

// Dump lines of 16 bytes: Indent blanks, the offset as 8 hexadecimal digits, the bytes in
// hexadecimal ('-' after the eighth) and the printable characters between '*'.
VOID PrintHexDump(UINTN Indent, UINTN Offset, UINTN Count, const VOID *Data);
