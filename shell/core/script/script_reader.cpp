// Reading a script file into line records.
#include "script_reader.h"

#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_files.h"

// Turns a script file into a numbered list of runnable lines. ReadScriptLines pulls one line at a
// time until the end of the file and hands each to AddScriptLine, which drops those with nothing
// to run and appends the rest to the record in file order.
EFI_STATUS AddScriptLine(ScriptRecord &Record, UINT64 Number, const CHAR16 *Text) {
  if (Text == nullptr || Text[0] == u'\0' || Text[0] == u'#') return EFI_SUCCESS;
  PoolPtr<ScriptLine> line(AllocateZeroPoolOf<ScriptLine>());
  PoolPtr<CHAR16> text(StrDuplicate(Text));
  if (!line || !text) return EFI_OUT_OF_RESOURCES;
  line->LineNumber = Number;
  line->Text = text.Release();
  LinesOf(Record).InsertTail(*line.Release());
  return EFI_SUCCESS;
}

EFI_STATUS ReadScriptLines(SHELL_FILE_HANDLE File, ScriptRecord &Record) {
  BOOLEAN ascii = FALSE;
  UINT64 number = 0;
  while (!IsAtEndOfFile(File)) {
    UINT64 before = 0;
    UINT64 after = 0;
    EFI_STATUS status = ClientGetFilePosition(File, &before);
    if (EFI_ERROR(status)) return status;
    PoolPtr<CHAR16> text(ReadLineAlloc(File, &ascii));
    ++number;
    // An empty line reads as null too; only a read that went nowhere ends the file.
    status = ClientGetFilePosition(File, &after);
    if (EFI_ERROR(status)) return status;
    if (!text && after == before) return EFI_DEVICE_ERROR;
    status = AddScriptLine(Record, number, text.Get());
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}
