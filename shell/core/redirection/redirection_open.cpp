// Opening the targets of a redirection and putting them in place of the console.
#include "base/globals.h"
#include "efi/protocol/file.h"
#include "redirection_plan.h"
#include "shell/client_files.h"
#include "shell/console_files.h"
#include "shell/environment_store.h"
#include "shell/redirection.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

constexpr UINT64 ReadWriteCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

VOID CloseTarget(SHELL_FILE_HANDLE File) {
  if (gShellInfo.ShellProtocol != nullptr) gShellInfo.ShellProtocol->CloseFile(File);
}

// Opens an output or error file: a new one (or, appending, an empty one) in UCS-2 begins
// with the byte-order mark; appending goes on at the end; 8-bit text goes through a wrapper.
EFI_STATUS OpenOutputFile(const CHAR16 *Name, BOOLEAN Append, BOOLEAN Unicode, SHELL_FILE_HANDLE *File) {
  EFI_SHELL_PROTOCOL *shell = gShellInfo.ShellProtocol;
  if (shell == nullptr) return EFI_NOT_READY;
  if (!Append) shell->DeleteFileByName(Name);
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &file, ReadWriteCreate, 0);
  if (EFI_ERROR(status)) return status;
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  if (!IsNullDeviceName(Name)) {
    UINT64 size = 0;
    if (Append) status = shell->GetFileSize(file, &size);
    if (!EFI_ERROR(status)) {
      status = Unicode && size == 0 ? WriteByteOrderMark(file) : shell->SetFilePosition(file, size);
    }
    if (EFI_ERROR(status)) {
      CloseTarget(file);
      return status;
    }
  }
  if (!Unicode) {
    SHELL_FILE_HANDLE wrapped = WrapAsciiFile(static_cast<EFI_FILE_PROTOCOL *>(file));
    if (wrapped == nullptr) {
      CloseTarget(file);
      return EFI_OUT_OF_RESOURCES;
    }
    file = wrapped;
  }
  *File = file;
  return EFI_SUCCESS;
}

// A variable target: overwriting starts from no variable (through the variable writer,
// so the environment cache follows).
EFI_STATUS OpenOutputVariable(const CHAR16 *Name, BOOLEAN Append, SHELL_FILE_HANDLE *File) {
  if (!Append) SetShellVariable(Name, nullptr, TRUE);
  *File = CreateEnvVarFile(Name);
  return *File != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// The file becomes the standard output (or error) and a text output over it the system
// table's console output (or standard error). Once the file is in Parameters, the caller's
// restore closes it, whatever happens next.
EFI_STATUS RedirectOutput(SHELL_FILE_HANDLE File, SHELL_FILE_HANDLE *StandardHandle,
                          EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL **TextOut, EFI_HANDLE *TextOutHandle) {
  *StandardHandle = File;
  EFI_HANDLE handle = nullptr;
  FileBackedTextOut *record = CreateFileBackedTextOut(static_cast<EFI_FILE_PROTOCOL *>(File), &handle, *TextOut);
  // The console stays as it was, so the failure can still be reported on it.
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  *TextOut = TextOutOf(record);
  *TextOutHandle = handle;
  return EFI_SUCCESS;
}

EFI_STATUS RedirectInput(SHELL_FILE_HANDLE File, BOOLEAN Unicode, EFI_SHELL_PARAMETERS_PROTOCOL &Parameters) {
  Parameters.StdIn = File;
  EFI_HANDLE handle = nullptr;
  FileBackedTextIn *record = CreateFileBackedTextIn(static_cast<EFI_FILE_PROTOCOL *>(File), Unicode, &handle);
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  gST->ConIn = TextInOf(record);
  gST->ConsoleInHandle = handle;
  return EFI_SUCCESS;
}

// An input variable must hold something: a read of no bytes asks for more.
EFI_STATUS OpenInputVariable(const CHAR16 *Name, SHELL_FILE_HANDLE *File) {
  EFI_FILE_PROTOCOL *file = CreateEnvVarFile(Name);
  if (file == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN size = 0;
  if (file->Read(file, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    CloseTarget(file);
    return EFI_INVALID_PARAMETER;
  }
  *File = file;
  return EFI_SUCCESS;
}

EFI_STATUS OpenInputFile(const CHAR16 *Name, BOOLEAN Unicode, SHELL_FILE_HANDLE *File) {
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = ClientOpenByName(Name, &file, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  if (!Unicode) {
    SHELL_FILE_HANDLE wrapped = WrapAsciiFile(static_cast<EFI_FILE_PROTOCOL *>(file));
    if (wrapped == nullptr) {
      CloseTarget(file);
      return EFI_OUT_OF_RESOURCES;
    }
    file = wrapped;
  }
  *File = file;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS WriteByteOrderMark(SHELL_FILE_HANDLE File) {
  if (gShellInfo.ShellProtocol == nullptr) return EFI_NOT_READY;
  const CHAR16 mark = 0xFEFF;
  UINTN size = sizeof(mark);
  return gShellInfo.ShellProtocol->WriteFile(File, &size, &mark);
}

EFI_STATUS OpenRedirections(RedirectionPlan &Plan, EFI_SHELL_PARAMETERS_PROTOCOL &Parameters) {
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = EFI_SUCCESS;
  if (const CHAR16 *name = FileTarget(Plan, RedirectedStream::Error)) {
    status = OpenOutputFile(name, Plan.ErrAppend, Plan.ErrUnicode, &file);
    if (!EFI_ERROR(status)) status = RedirectOutput(file, &Parameters.StdErr, &gST->StdErr, &gST->StandardErrorHandle);
    if (EFI_ERROR(status)) return status;
  }
  if (const CHAR16 *name = FileTarget(Plan, RedirectedStream::Output)) {
    status = OpenOutputFile(name, Plan.OutAppend, Plan.OutUnicode, &file);
    if (!EFI_ERROR(status)) status = RedirectOutput(file, &Parameters.StdOut, &gST->ConOut, &gST->ConsoleOutHandle);
    if (EFI_ERROR(status)) return status;
  }
  if (const CHAR16 *name = VariableTarget(Plan, RedirectedStream::Output)) {
    status = OpenOutputVariable(name, Plan.OutAppend, &file);
    if (!EFI_ERROR(status)) status = RedirectOutput(file, &Parameters.StdOut, &gST->ConOut, &gST->ConsoleOutHandle);
    if (EFI_ERROR(status)) return status;
  }
  if (const CHAR16 *name = VariableTarget(Plan, RedirectedStream::Error)) {
    status = OpenOutputVariable(name, Plan.ErrAppend, &file);
    if (!EFI_ERROR(status)) status = RedirectOutput(file, &Parameters.StdErr, &gST->StdErr, &gST->StandardErrorHandle);
    if (EFI_ERROR(status)) return status;
  }
  if (const CHAR16 *name = VariableTarget(Plan, RedirectedStream::Input)) {
    status = OpenInputVariable(name, &file);
    if (!EFI_ERROR(status)) status = RedirectInput(file, TRUE, Parameters);
    if (EFI_ERROR(status)) return status;
  }
  if (const CHAR16 *name = FileTarget(Plan, RedirectedStream::Input)) {
    status = OpenInputFile(name, Plan.InUnicode, &file);
    if (!EFI_ERROR(status)) status = RedirectInput(file, Plan.InUnicode, Parameters);
  }
  return status;
}
