// Running a script: its record, its lines one by one, and the rules that stop it.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "script_reader.h"
#include "script_text.h"
#include "efi/protocol/file.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/command_line.h"
#include "shell/command_registration.h"
#include "shell/hii_print.h"
#include "shell/script_engine.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"
#include "shell/shell_strings.h"
#include "support/print.h"

namespace {

EFI_STATUS gLastEndStatus = EFI_SUCCESS;

// Puts the instance's argument vector back when the run ends, however it ends.
class SavedArguments {
 public:
  explicit SavedArguments(EFI_SHELL_PARAMETERS_PROTOCOL &Parameters)
      : parameters_(Parameters), argv_(Parameters.Argv), argc_(Parameters.Argc) {}
  SavedArguments(const SavedArguments &) = delete;
  SavedArguments &operator=(const SavedArguments &) = delete;
  ~SavedArguments() {
    if (parameters_.Argv == argv_) return;
    FreeArgumentVector(parameters_.Argv, parameters_.Argc);
    parameters_.Argv = argv_;
    parameters_.Argc = argc_;
  }

 private:
  EFI_SHELL_PARAMETERS_PROTOCOL &parameters_;
  CHAR16 **argv_;
  UINTN argc_;
};

// Closes the script file when the run ends.
class OpenScriptFile {
 public:
  OpenScriptFile() = default;
  OpenScriptFile(const OpenScriptFile &) = delete;
  OpenScriptFile &operator=(const OpenScriptFile &) = delete;
  ~OpenScriptFile() {
    if (handle_ != nullptr) ClientCloseFile(&handle_);
  }
  SHELL_FILE_HANDLE *Receive() { return &handle_; }
  SHELL_FILE_HANDLE Get() const { return handle_; }

 private:
  SHELL_FILE_HANDLE handle_ = nullptr;
};

// The record of Path with copies of the first arguments of Argv.
ScriptRecord *NewScriptRecord(const CHAR16 *Path, CHAR16 *const *Argv, UINTN Argc) {
  ScriptRecord *record = AllocateZeroPoolOf<ScriptRecord>();
  if (record == nullptr) return nullptr;
  InitializeListHead(&record->Lines);
  InitializeListHead(&record->Variables);
  record->CurrentLine = &record->Lines;
  record->Argc = Argc;
  record->Name = StrDuplicate(Path);
  bool complete = record->Name != nullptr;
  if (complete && Argc > 0) {
    record->Argv = AllocateZeroPoolOf<CHAR16 *>(ScriptArgumentSlots);
    complete = record->Argv != nullptr;
    for (UINTN index = 0; complete && index < Argc && index < ScriptArgumentSlots; ++index) {
      record->Argv[index] = StrDuplicate(Argv[index]);
      complete = record->Argv[index] != nullptr;
    }
  }
  if (!complete) {
    FreeScriptRecord(record);
    return nullptr;
  }
  return record;
}

// The prompt the engine shows before an echoed line, as the prompt loop shows it.
VOID PrintPrompt() {
  const CHAR16 *cwd = ShellGetEnv(u"cwd");
  if (cwd == nullptr || StrLen(cwd) < 2) {
    PrintShellString(ShellToken::Prompt);
  } else {
    PrintShellString(ShellToken::PromptWithDirectory, cwd);
  }
}

// Runs the prepared text of one line. "@" runs it with echo off.
EFI_STATUS RunPreparedLine(const CHAR16 *Text) {
  if (Text[0] == u'@') {
    BOOLEAN echo = gCommandSupport.EchoEnabled;
    gCommandSupport.EchoEnabled = FALSE;
    EFI_STATUS status = ProcessCommandLine(Text + 1, nullptr);
    // The echo commands themselves keep their effect.
    if (StrCmp(Text, u"@echo -off") != 0 && StrCmp(Text, u"@echo -on") != 0) gCommandSupport.EchoEnabled = echo;
    return status;
  }
  if (gCommandSupport.EchoEnabled) {
    PrintPrompt();
    PrintFormatAt(AtCursor, AtCursor, u"%s\r\n", Text);
  }
  return ProcessCommandLine(Text, nullptr);
}

// Ends a request of "exit /b": the script it came from ends with "lasterror" set to its
// code, and the scripts around it go on.
VOID EndScriptOnlyExit() {
  CHAR16 text[100 / sizeof(CHAR16)];
  FormatTextBuffer(text, sizeof(text), u"0x%Lx", gCommandSupport.ExitStatusCode);
  SetShellVariable(u"lasterror", text, TRUE);
  ToggleExitRequest(FALSE, 0);
}

// Prepares and runs the current line of Script in Text (Work is the second buffer).
// TRUE when the script is to end after it; *Ended then tells how it ended.
bool RunCurrentLine(ScriptRecord &Script, CHAR16 *Text, CHAR16 *Work, EFI_STATUS *Ended) {
  ScriptLine &line = *CurrentLineOf(Script);
  EFI_STATUS status = StrCpy(Text, ScriptLineMaxCharacters + 1, line.Text);
  if (!EFI_ERROR(status)) {
    StripScriptComment(Text);
    if (Text[0] == u'\0') return false;
    status = SubstituteScriptArguments(Text, Work, ScriptWorkBufferSize, Script.Argv, Script.Argc);
  }
  if (EFI_ERROR(status)) {
    // A line cut to fit would run another command than the one written.
    PrintShellString(ShellToken::ScriptErrorStatus, status, static_cast<UINT32>(line.LineNumber));
    *Ended = status;
    return true;
  }
  const CHAR16 *start = SkipLeadingBlanks(Text);
  if (start[0] == u':' || start[0] == u'\0') return false;  // a label, or nothing left

  status = RunPreparedLine(start);
  if (gCommandSupport.ExitPending && gCommandSupport.ExitOnlyScript) {
    *Ended = static_cast<EFI_STATUS>(gCommandSupport.ExitStatusCode);
    EndScriptOnlyExit();
    return true;
  }
  if (ClientBreakRequested()) {
    // Asking took the request away; it stays for the scripts that called this one, until
    // the prompt clears it.
    gBS->SignalEvent(gClient.Shell->ExecutionBreak);
    return true;
  }
  if (EFI_ERROR(status)) *Ended = status;
  return EFI_ERROR(status) || gCommandSupport.ExitPending;
}

// Runs the lines of the record on top of the stack until it ends.
EFI_STATUS RunLines(ScriptRecord &Script) {
  PoolPtr<CHAR16> text(static_cast<CHAR16 *>(AllocateZeroPool(ScriptWorkBufferSize)));
  PoolPtr<CHAR16> work(static_cast<CHAR16 *>(AllocateZeroPool(ScriptWorkBufferSize)));
  if (!text || !work) return EFI_OUT_OF_RESOURCES;
  Script.CurrentLine = Script.Lines.ForwardLink;
  EFI_STATUS ended = EFI_SUCCESS;
  while (Script.CurrentLine != &Script.Lines) {
    LIST_ENTRY *ran = Script.CurrentLine;
    // The strings the Shell protocol hands out while the line runs go with it.
    LIST_ENTRY saved_release_list = gShellInfo.ReleaseList;
    InitializeListHead(&gShellInfo.ReleaseList);
    bool ends = RunCurrentLine(Script, text.Get(), work.Get(), &ended);
    if (!ends && Script.CurrentLine == ran) {
      Script.CurrentLine = ran->ForwardLink;
      if (ScriptLine *next = CurrentLineOf(Script)) next->Reset = TRUE;
    }
    EndReleaseScope(&saved_release_list);
    if (ends) break;
  }
  gLastEndStatus = ended;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS LastScriptEndStatus() { return gLastEndStatus; }

EFI_STATUS RunScript(const CHAR16 *Path, const CHAR16 *Line, EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters) {
  if (Path == nullptr || ShellParameters == nullptr) return EFI_INVALID_PARAMETER;
  gLastEndStatus = EFI_SUCCESS;
  if (ScriptDepth() >= MaxScriptDepth) {
    PrintShellString(ShellToken::ScriptsTooDeep, static_cast<UINT32>(MaxScriptDepth), Path);
    gLastEndStatus = EFI_OUT_OF_RESOURCES;
    SetLastError(SHELL_OUT_OF_RESOURCES);
    return EFI_OUT_OF_RESOURCES;
  }
  SavedArguments saved(*ShellParameters);
  CHAR16 **argv = nullptr;
  UINTN argc = 0;
  EFI_STATUS status = SplitCommandLine(Line, FALSE, &argv, &argc);
  if (EFI_ERROR(status)) return status;
  ShellParameters->Argv = argv;
  ShellParameters->Argc = argc;

  OpenScriptFile file;
  status = ClientOpenByName(Path, file.Receive(), EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  BOOLEAN echo_at_start = gCommandSupport.EchoEnabled;

  ScriptRecord *record = NewScriptRecord(Path, argv, argc);
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  status = ReadScriptLines(file.Get(), *record);
  if (EFI_ERROR(status) || PushPopScript(record) == nullptr) {
    FreeScriptRecord(record);
    return EFI_ERROR(status) ? status : EFI_OUT_OF_RESOURCES;
  }

  status = RunLines(*record);
  if (PushPopScript(nullptr) == nullptr) gCommandSupport.EchoEnabled = echo_at_start;
  return status;
}
