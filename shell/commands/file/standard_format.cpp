// Standard-format lines: escaping and printing values, finding columns.
#include "standard_format.h"

#include <stdarg.h>

#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/hii_print.h"
#include "support/hii.h"
#include "support/print.h"

namespace {

// The output bound of one print, as for the set's other prints.
constexpr UINTN LineBufferSize = 16000;

BOOLEAN IsEscaped(CHAR16 Char) { return Char == u'^' || Char == u'"'; }

// Blanks, then the double quote that opens a column.
BOOLEAN OpensQuotedColumn(const CHAR16 *At) {
  while (*At == u' ') ++At;
  return *At == u'"';
}

// One column of a record line: its text (without the quotes, escapes still in it) and
// where it ends (the separating comma, or the end of the line).
struct ColumnSpan {
  const CHAR16 *TextStart;
  const CHAR16 *TextEnd;
  const CHAR16 *End;
};

// A quoted column runs to its closing quote (an escaped quote does not close it) and ends
// at the comma after it; an unquoted one ends at the next comma that a double quote
// follows (after blanks).
ColumnSpan ScanColumn(const CHAR16 *Start) {
  const CHAR16 *at = Start;
  while (*at == u' ') ++at;
  if (*at != u'"') {
    const CHAR16 *end = at;
    while (*end != 0 && !(end[0] == u',' && OpensQuotedColumn(end + 1))) ++end;
    return {at, end, end};
  }
  const CHAR16 *text = ++at;
  while (*at != 0 && *at != u'"') at += (at[0] == u'^' && IsEscaped(at[1])) ? 2 : 1;
  const CHAR16 *text_end = at;
  while (*at != 0 && *at != u',') ++at;
  return {text, text_end, at};
}

}  // namespace

CHAR16 *EscapeStandardFormatValue(const CHAR16 *Value) {
  UINTN length = StrLen(Value);
  UINTN escapes = 0;
  for (UINTN i = 0; i < length; ++i) escapes += IsEscaped(Value[i]) ? 1 : 0;
  auto *copy = AllocateZeroPoolOf<CHAR16>(length + escapes + 1);
  if (copy == nullptr) return nullptr;
  CHAR16 *out = copy;
  for (UINTN i = 0; i < length; ++i) {
    if (IsEscaped(Value[i])) *out++ = u'^';
    *out++ = Value[i];
  }
  return copy;
}

EFI_STATUS PrintStandardFormatLine(UINT16 Token, EFI_HII_HANDLE HiiHandle, ...) {
  PoolPtr<CHAR16> format(LookupHiiText(HiiHandle, Token, nullptr));
  if (!format) return EFI_DEVICE_ERROR;
  PoolPtr<CHAR16> line(static_cast<CHAR16 *>(AllocateZeroPool(LineBufferSize)));
  if (!line) return EFI_OUT_OF_RESOURCES;
  va_list args;
  va_start(args, HiiHandle);
  FormatTextBufferV(line.Get(), LineBufferSize, format.Get(), args);
  va_end(args);
  gST->ConOut->SetCursorPosition(gST->ConOut, 0, static_cast<UINTN>(gST->ConOut->Mode->CursorRow));
  return WriteToStdOut(line.Get());
}

BOOLEAN IsTableStartLine(const CHAR16 *Line) {
  constexpr const CHAR16 *Start = u"ShellCommand,";
  return StrnCmp(Line, Start, StrLen(Start)) == 0;
}

BOOLEAN IsRecordOfTable(const CHAR16 *Line, const CHAR16 *TableName) {
  UINTN length = StrLen(TableName);
  if (length == 0 || StrnCmp(Line, TableName, length) != 0) return FALSE;
  return Line[length] == u',' || Line[length] == 0;
}

ColumnLookup ReadStandardFormatColumn(const CHAR16 *Line, UINT64 Index, CHAR16 **Value) {
  *Value = nullptr;
  if (Index == 0) return ColumnLookup::Missing;
  ColumnSpan span = ScanColumn(Line);
  UINT64 column = 1;
  while (column < Index && *span.End != 0) {
    span = ScanColumn(span.End + 1);
    ++column;
  }
  if (column < Index) return column + 1 == Index ? ColumnLookup::OneTooFew : ColumnLookup::Missing;

  auto *copy = AllocateZeroPoolOf<CHAR16>(static_cast<UINTN>(span.TextEnd - span.TextStart) + 1);
  if (copy == nullptr) return ColumnLookup::NoMemory;
  CHAR16 *out = copy;
  for (const CHAR16 *at = span.TextStart; at < span.TextEnd; ++at) {
    if (at[0] == u'^' && at + 1 < span.TextEnd && IsEscaped(at[1])) ++at;
    *out++ = *at;
  }
  *Value = copy;
  return ColumnLookup::Found;
}
