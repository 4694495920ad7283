// Reading a script file into its record's line list.
#pragma once
#include "efi/shell_types.h"
#include "shell/script_engine.h"

// Appends a line record (Number, a copy of Text) to Record's lines, unless the line is
// one the engine never runs: empty, or beginning with '#'. EFI_OUT_OF_RESOURCES.
EFI_STATUS AddScriptLine(ScriptRecord &Record, UINT64 Number, const CHAR16 *Text);

// Reads File from its start to its end, one line record per stored line: UCS-2 when the
// file begins with the byte-order mark, else 8-bit text. EFI_OUT_OF_RESOURCES, or the
// error of a read that makes no progress.
EFI_STATUS ReadScriptLines(SHELL_FILE_HANDLE File, ScriptRecord &Record);
