// Standard-format output ("-sfo"): writing its lines and reading columns back out of them.
//
// A table starts with ShellCommand,"name"; each record line starts with its table name
// and carries its columns in double quotes, separated by commas:
//   FileInfo,"fs0:\a.txt","12","512","a","","10:00:00","01.02.2026",...
// Inside a column "^" escapes a following "^" or double quote.
#pragma once
#include "efi/hii_package.h"
#include "efi/status.h"

// A pool copy of Value with "^" put before every "^" and double quote; null without memory.
CHAR16 *EscapeStandardFormatValue(const CHAR16 *Value);

// Prints the set's string Token, formatted with the arguments, at column 0 of the cursor's
// row. Unlike PrintHiiAt no colour escapes are applied, so a "%N" inside a value stays
// in the line. EFI_DEVICE_ERROR when there is no such string.
EFI_STATUS PrintStandardFormatLine(UINT16 Token, EFI_HII_HANDLE HiiHandle, ...);

// TRUE when Line opens a table ("ShellCommand," at its start).
BOOLEAN IsTableStartLine(const CHAR16 *Line);
// TRUE when Line is a record of TableName: its first column is exactly that name.
BOOLEAN IsRecordOfTable(const CHAR16 *Line, const CHAR16 *TableName);

enum class ColumnLookup {
  Found,        // *Value holds the column
  OneTooFew,    // the line has exactly one column fewer than asked for
  Missing,      // column 0, or the line has fewer columns still
  NoMemory,
};
// Column Index (1: the table name) of a record line: leading blanks and the opening
// quote skipped, the closing quote removed, the escapes resolved. *Value is a pool
// string the caller frees. A comma inside a quoted column does not end it.
ColumnLookup ReadStandardFormatColumn(const CHAR16 *Line, UINT64 Index, CHAR16 **Value);
