// Running one command line: comments, expansion, classification, the dispatch of the
// command, "lasterror", the error report and the restore of the console afterwards.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/console_files.h"
#include "shell/image_start.h"
#include "shell/mapping_list.h"
#include "shell/redirection.h"
#include "shell/script_engine.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"
#include "support/print.h"

namespace {

// The consoles and standard handles a command may change, saved before it runs.
struct SavedConsole {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_HANDLE StandardErrorHandle;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErrFile;
};

SavedConsole SaveConsole(const EFI_SHELL_PARAMETERS_PROTOCOL &Parameters) {
  return SavedConsole{gST->ConIn,         gST->ConsoleInHandle,        gST->ConOut,
                      gST->ConsoleOutHandle, gST->StdErr,              gST->StandardErrorHandle,
                      Parameters.StdIn,   Parameters.StdOut,           Parameters.StdErr};
}

VOID CloseRedirectedFile(SHELL_FILE_HANDLE File, bool SparePipeFiles) {
  if (SparePipeFiles && IsCurrentPipeFile(File)) return;
  EFI_SHELL_PROTOCOL *shell = gClient.Shell != nullptr ? gClient.Shell : gShellInfo.ShellProtocol;
  if (shell != nullptr) shell->CloseFile(File);
}

// Puts back what a redirection changed, closing and freeing its stand-ins.
VOID RestoreConsole(EFI_SHELL_PARAMETERS_PROTOCOL &Parameters, const SavedConsole &Saved) {
  bool table_changed = false;
  if (Parameters.StdIn != Saved.StdIn) {
    CloseRedirectedFile(Parameters.StdIn, true);
    Parameters.StdIn = Saved.StdIn;
  }
  if (Parameters.StdOut != Saved.StdOut) {
    CloseRedirectedFile(Parameters.StdOut, true);
    Parameters.StdOut = Saved.StdOut;
  }
  if (Parameters.StdErr != Saved.StdErrFile) {
    CloseRedirectedFile(Parameters.StdErr, false);
    Parameters.StdErr = Saved.StdErrFile;
  }
  if (gST->ConIn != Saved.ConIn) {
    if (FileBackedTextIn *record = AsFileBackedTextIn(gST->ConIn)) FreeFileBackedTextIn(record);
    gST->ConIn = Saved.ConIn;
    table_changed = true;
    gST->ConsoleInHandle = Saved.ConsoleInHandle;
  }
  if (gST->ConOut != Saved.ConOut) {
    if (FileBackedTextOut *record = AsFileBackedTextOut(gST->ConOut)) FreeFileBackedTextOut(record);
    gST->ConOut = Saved.ConOut;
    table_changed = true;
    gST->ConsoleOutHandle = Saved.ConsoleOutHandle;
  }
  if (gST->StdErr != Saved.StdErr) {
    if (FileBackedTextOut *record = AsFileBackedTextOut(gST->StdErr)) FreeFileBackedTextOut(record);
    gST->StdErr = Saved.StdErr;
    table_changed = true;
    gST->StandardErrorHandle = Saved.StandardErrorHandle;
  }
  if (table_changed) UpdateSystemTableCrc();
}

// Cuts the line at the first '#' that is not preceded by '^'.
VOID StripComment(CHAR16 *Line) {
  for (CHAR16 *walker = Line; *walker != u'\0'; ++walker) {
    if (*walker == u'^' && walker[1] == u'#') {
      ++walker;
      continue;
    }
    if (*walker == u'#') {
      *walker = u'\0';
      return;
    }
  }
}

// Removes the '^' of every "^#": an internal command sees a plain '#'.
VOID UnescapeHashes(CHAR16 *Line) {
  CHAR16 *out = Line;
  for (CHAR16 *walker = Line; *walker != u'\0'; ++walker) {
    if (*walker == u'^' && walker[1] == u'#') continue;
    *out++ = *walker;
  }
  *out = u'\0';
}

// Runs a registered or dynamic command with the line as its argument vector.
EFI_STATUS RunInternalCommand(const CHAR16 *Word, const CHAR16 *Line, EFI_SHELL_PARAMETERS_PROTOCOL &Parameters,
                              EFI_STATUS *OutStatus) {
  PoolPtr<CHAR16> copy(StrDuplicate(Line));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  UnescapeHashes(copy.Get());
  CHAR16 **saved_argv = Parameters.Argv;
  UINTN saved_argc = Parameters.Argc;
  CHAR16 **argv = nullptr;
  UINTN argc = 0;
  EFI_STATUS status = SplitCommandLine(copy.Get(), TRUE, &argv, &argc);
  if (EFI_ERROR(status)) return status;
  Parameters.Argv = argv;
  Parameters.Argc = argc;

  SHELL_STATUS code = SHELL_SUCCESS;
  BOOLEAN changes_last_error = FALSE;
  if (CommandEntry *entry = FindCommandEntry(Word)) {
    code = entry->Handler(nullptr, gST);
    changes_last_error = entry->ChangesLastError;
    status = EFI_SUCCESS;
  } else if (EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *dynamic = DynamicCommandByName(Word)) {
    code = dynamic->Handler(dynamic, gST, &Parameters, gShellInfo.ShellProtocol);
    // A dynamic command's status is a command's status like any other.
    changes_last_error = TRUE;
    status = EFI_SUCCESS;
  } else {
    status = EFI_NOT_FOUND;
  }

  if (status == EFI_SUCCESS) {
    if (OutStatus != nullptr) *OutStatus = code == SHELL_SUCCESS ? EFI_SUCCESS : EFIERR(code);
    if (changes_last_error) SetLastError(code);
    if (!gCommandSupport.ExitPending) {
      if ((code != SHELL_SUCCESS && IsScriptOnlyCommand(Word)) || (ScriptIsRunning() && code == SHELL_ABORTED))
        status = EFI_ABORTED;
    } else {
      status = static_cast<EFI_STATUS>(code);
    }
  }

  // The vector of this line goes; the one saved comes back.
  FreeArgumentVector(Parameters.Argv, Parameters.Argc);
  Parameters.Argv = saved_argv;
  Parameters.Argc = saved_argc;
  if (ScriptIsRunning() && !IsScriptOnlyCommand(Word) && status != EFI_ABORTED) status = EFI_SUCCESS;
  return status;
}

// Runs a script or an image found as Path.
EFI_STATUS RunCommandFile(CommandKind Kind, const CHAR16 *Path, const CHAR16 *Line,
                          EFI_SHELL_PARAMETERS_PROTOCOL &Parameters, EFI_STATUS *OutStatus) {
  if (Kind == CommandKind::Script) {
    if (EFI_ERROR(CheckPlainFileName(Path))) return EFI_INVALID_PARAMETER;
    EFI_STATUS status = RunScript(Path, Line, &Parameters);
    if (OutStatus != nullptr) *OutStatus = EFI_ERROR(status) ? status : LastScriptEndStatus();
    return status;
  }
  EFI_SHELL_PROTOCOL *shell = gShellInfo.ShellProtocol;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> device_path(shell != nullptr ? shell->GetDevicePathFromFilePath(Path) : nullptr);
  if (!device_path) return EFI_OUT_OF_RESOURCES;
  // An image the starter did not run has no exit status of its own; "lasterror" must not
  // then read as a success.
  EFI_STATUS exit_status = EFI_NOT_STARTED;
  EFI_STATUS status = StartShellImage(&gImageHandle, device_path.Get(), Line, nullptr, &exit_status);
  // The caller gets the whole status, its error bit too; "lasterror" is 32 bits wide.
  const EFI_STATUS result = EFI_ERROR(status) ? status : exit_status;
  if (OutStatus != nullptr) *OutStatus = result;
  SetLastError(static_cast<UINT32>(result));
  return status;
}

VOID ReportLineError(EFI_STATUS Status) {
  UINTN line_number = 0;
  if (CurrentScriptLine(&line_number)) {
    PrintShellString(ShellToken::ScriptErrorStatus, Status, line_number);
  } else {
    PrintShellString(ShellToken::CommandErrorStatus, Status);
  }
}

// A line that memory ran out for fails as loudly as a command that did.
EFI_STATUS ReportOutOfResources() {
  ReportLineError(EFI_OUT_OF_RESOURCES);
  SetLastError(SHELL_OUT_OF_RESOURCES);
  return EFI_OUT_OF_RESOURCES;
}

// Sets up the redirections, runs the command and puts the console back.
EFI_STATUS DispatchLine(CHAR16 *Line, const CHAR16 *Word, CommandKind Kind, EFI_STATUS *OutStatus) {
  EFI_SHELL_PARAMETERS_PROTOCOL *parameters = gShellInfo.ShellParameters;
  if (parameters == nullptr) {
    PrintShellString(ShellToken::CommandErrorStatus, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  SavedConsole saved = SaveConsole(*parameters);
  EFI_STATUS status = SetUpRedirections(Line);
  // The command does not run, and a script must not take its output as saved.
  if (EFI_ERROR(status)) SetLastError(static_cast<UINT32>(status & ~EFI_ERROR_BIT));
  if (!EFI_ERROR(status)) {
    TrimBlanks(Line);
    if (Kind == CommandKind::Internal) {
      status = RunInternalCommand(Word, Line, *parameters, OutStatus);
    } else {
      PoolPtr<CHAR16> path(StrChr(Word, u':') != nullptr && !EFI_ERROR(CheckPlainFileName(Word)) ? StrDuplicate(Word)
                                                                                                 : FindCommandFile(Word));
      status = path ? RunCommandFile(Kind, path.Get(), Line, *parameters, OutStatus) : EFI_NOT_FOUND;
    }
  }
  // Before the restore, so that the report goes where the command's output went.
  if (EFI_ERROR(status)) ReportLineError(status);
  RestoreConsole(*parameters, saved);
  return status;
}

// Forgets a current directory whose folder has gone away.
VOID CheckCurrentDirectory() {
  const CHAR16 *directory = ShellGetCurDir(nullptr);
  if (directory == nullptr || CurrentDirectoryOpens(directory)) return;
  SetShellVariable(u"cwd", nullptr, TRUE);
  gCurrentMap = nullptr;
}

}  // namespace

VOID SetLastError(UINT32 Value) {
  CHAR16 text[19];
  FormatTextBuffer(text, sizeof(text), u"0x%x", Value);
  SetShellVariable(u"lasterror", text, TRUE);
}

EFI_STATUS ProcessCommandLine(const CHAR16 *Line, EFI_STATUS *OutStatus) {
  if (Line == nullptr || Line[0] == u'\0') return EFI_SUCCESS;
  CHAR16 *line = StrDuplicate(Line);
  if (line == nullptr) return ReportOutOfResources();
  TrimBlanks(line);
  StripComment(line);
  TrimBlanks(line);
  if (line[0] == u'\0') {
    FreePool(line);
    return EFI_SUCCESS;
  }
  EFI_STATUS status = ExpandCommandLine(&line);
  PoolPtr<CHAR16> owned(line);
  if (status == EFI_OUT_OF_RESOURCES) return ReportOutOfResources();
  if (EFI_ERROR(status)) return status;

  if (ContainsPipe(owned.Get())) {
    return RunPipe(owned.Get(), NewestPipeInput());
  }

  UINTN size = StrSize(owned.Get());
  PoolPtr<CHAR16> word(static_cast<CHAR16 *>(AllocateZeroPool(size)));
  if (!word) return ReportOutOfResources();
  const CHAR16 *walker = owned.Get();
  if (EFI_ERROR(NextParameter(&walker, word.Get(), size, TRUE))) {
    word[0] = u'\0';
    PrintShellString(ShellToken::NotRecognized, word.Get());
    SetLastError(SHELL_NOT_FOUND);
    return status;
  }

  CommandKind kind = ClassifyCommand(word.Get());
  switch (kind) {
    case CommandKind::NotFound:
      PrintShellString(ShellToken::NotRecognized, word.Get());
      SetLastError(SHELL_NOT_FOUND);
      if (OutStatus != nullptr) *OutStatus = EFI_NOT_FOUND;
      status = EFI_SUCCESS;
      break;
    case CommandKind::MappingChange:
      status = ShellSetCurDir(nullptr, word.Get());
      if (EFI_ERROR(status)) PrintShellString(ShellToken::NotAMapping, word.Get());
      break;
    default:
      status = DispatchLine(owned.Get(), word.Get(), kind, OutStatus);
      break;
  }
  CheckCurrentDirectory();
  return status;
}
