// Running a line with a pipe: each side writes into a memory file, which the side after it
// then reads as its standard input. The sides run one after the other, each from its own
// copy, so a line of many sides needs memory for one side and two memory files at a time.
#include "base/char_class.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "pipe_records.h"
#include "shell/command_line.h"
#include "shell/console_files.h"
#include "shell/redirection.h"
#include "shell/shell_info.h"
#include "shell/shell_strings.h"

namespace {

// The text after a '|' without the "a" that makes the pipe 8-bit (*Ascii).
const CHAR16 *SkipAsciiMarker(const CHAR16 *Text, BOOLEAN *Ascii) {
  const CHAR16 *walker = Text;
  while (IsBlank(*walker)) ++walker;
  *Ascii = *walker == u'a' && (walker[1] == u'\0' || IsBlank(walker[1]));
  if (!*Ascii) return Text;
  ++walker;
  while (IsBlank(*walker)) ++walker;
  return walker;
}

bool IsBlankText(const CHAR16 *Start, const CHAR16 *End) {
  for (const CHAR16 *walker = Start; walker < End; ++walker) {
    if (!IsBlank(*walker)) return false;
  }
  return true;
}

CHAR16 *CopyText(const CHAR16 *Start, const CHAR16 *End) {
  const UINTN length = static_cast<UINTN>(End - Start);
  CHAR16 *copy = static_cast<CHAR16 *>(AllocateZeroPool((length + 1) * sizeof(CHAR16)));
  if (copy != nullptr) StrnCpy(copy, length + 1, Start, length);
  return copy;
}

// Whether the first word of a side, expanded as a command line, names a command.
EFI_STATUS CheckSideCommand(const CHAR16 *Start, const CHAR16 *End) {
  CHAR16 *side = CopyText(Start, End);
  if (side == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = ExpandCommandLine(&side);
  PoolPtr<CHAR16> expanded(side);
  if (EFI_ERROR(status)) return status;
  const UINTN size = StrSize(expanded.Get());
  PoolPtr<CHAR16> word(static_cast<CHAR16 *>(AllocateZeroPool(size)));
  if (!word) return EFI_OUT_OF_RESOURCES;
  const CHAR16 *walker = expanded.Get();
  const EFI_STATUS parsed = NextParameter(&walker, word.Get(), size, TRUE);
  if (!EFI_ERROR(parsed) && ClassifyCommand(word.Get()) != CommandKind::NotFound) return EFI_SUCCESS;
  PrintShellString(ShellToken::NotRecognized, EFI_ERROR(parsed) ? u"" : word.Get());
  SetLastError(SHELL_NOT_FOUND);
  return EFI_NOT_FOUND;
}

// Before anything runs: every side must hold a command, and every side but the last must
// name one that exists.
EFI_STATUS CheckPipedLine(const CHAR16 *Line) {
  const CHAR16 *side = Line;
  for (;;) {
    const CHAR16 *bar = FindPipeBar(side);
    const CHAR16 *end = bar != nullptr ? bar : side + StrLen(side);
    if (IsBlankText(side, end)) {
      PrintShellString(ShellToken::InvalidPipe);
      return EFI_INVALID_PARAMETER;
    }
    if (bar == nullptr) return EFI_SUCCESS;
    EFI_STATUS status = CheckSideCommand(side, end);
    if (EFI_ERROR(status)) return status;
    BOOLEAN ascii = FALSE;
    side = SkipAsciiMarker(bar + 1, &ascii);
  }
}

// Memory ran out: the line fails like a command that could not run.
EFI_STATUS ReportPipeOutOfResources() {
  PrintShellString(ShellToken::InvalidPipe);
  SetLastError(SHELL_OUT_OF_RESOURCES);
  return EFI_OUT_OF_RESOURCES;
}

VOID ClosePipeFile(SHELL_FILE_HANDLE File) {
  if (File != nullptr && gShellInfo.ShellProtocol != nullptr) gShellInfo.ShellProtocol->CloseFile(File);
}

}  // namespace

PipeRecord *NewestPipe() { return PipeRecordList(&gShellInfo.Pipes).First(); }

SHELL_FILE_HANDLE NewestPipeInput() {
  PipeRecord *pipe = NewestPipe();
  return pipe != nullptr ? pipe->In : nullptr;
}

BOOLEAN IsCurrentPipeFile(SHELL_FILE_HANDLE File) {
  if (File == nullptr) return FALSE;
  for (PipeRecord &pipe : PipeRecordList(&gShellInfo.Pipes)) {
    if (pipe.In == File || pipe.Out == File) return TRUE;
  }
  return FALSE;
}

EFI_STATUS RunPipe(const CHAR16 *Line, SHELL_FILE_HANDLE PipeIn) {
  if (Line == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = CheckPipedLine(Line);
  if (EFI_ERROR(status)) return status;
  if (FindPipeBar(Line) == nullptr) return EFI_INVALID_PARAMETER;

  PoolPtr<PipeRecord> record(AllocateZeroPoolOf<PipeRecord>());
  if (!record) return ReportPipeOutOfResources();
  PipeRecordList pipes(&gShellInfo.Pipes);
  pipes.InsertHead(*record);
  record->In = PipeIn;
  const CHAR16 *side = Line;
  for (;;) {
    const CHAR16 *bar = FindPipeBar(side);
    PoolPtr<CHAR16> text(bar != nullptr ? CopyText(side, bar) : StrDuplicate(side));
    BOOLEAN ascii = FALSE;
    const CHAR16 *next = bar != nullptr ? SkipAsciiMarker(bar + 1, &ascii) : nullptr;
    // A side before a '|' writes a new memory file; the last writes where the line does.
    EFI_FILE_PROTOCOL *memory = text && bar != nullptr ? CreatePipeMemoryFile(!ascii) : nullptr;
    if (!text || (bar != nullptr && memory == nullptr)) {
      status = ReportPipeOutOfResources();
      break;
    }
    record->Out = memory;
    status = ProcessCommandLine(text.Get(), nullptr);
    // What this side read is done with; what it wrote is read from the start, the mark of
    // a UCS-2 pipe included.
    if (record->In != PipeIn) ClosePipeFile(record->In);
    record->In = memory;
    record->Out = nullptr;
    if (memory == nullptr || EFI_ERROR(status)) break;
    memory->SetPosition(memory, 0);
    side = next;
  }
  if (record->In != PipeIn) ClosePipeFile(record->In);
  PipeRecordList::Remove(*record);
  return status;
}
