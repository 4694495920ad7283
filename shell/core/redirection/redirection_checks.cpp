// The redirections that are refused before anything is opened, and the byte-order-mark
// test behind the append rules.
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "pipe_records.h"
#include "redirection_plan.h"
#include "shell/client_files.h"
#include "shell/command_registration.h"
#include "shell/environment_store.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

constexpr RedirectedStream Streams[] = {RedirectedStream::Error, RedirectedStream::Output, RedirectedStream::Input};
constexpr RedirectedStream WrittenStreams[] = {RedirectedStream::Output, RedirectedStream::Error};

// EFI_SUCCESS when the file Name begins with FF FE; EFI_BUFFER_TOO_SMALL when it does not
// or its first two bytes cannot be read; the open error when it does not open. *Empty
// tells whether it holds no byte at all. The file's position is put back.
EFI_STATUS HasByteOrderMark(const CHAR16 *Name, BOOLEAN *Empty) {
  EFI_SHELL_PROTOCOL *shell = gShellInfo.ShellProtocol;
  if (shell == nullptr) return EFI_NOT_READY;
  SHELL_FILE_HANDLE file = nullptr;
  EFI_STATUS status = shell->OpenFileByName(Name, &file, EFI_FILE_MODE_READ);
  if (EFI_ERROR(status)) return status;
  UINT64 position = 0;
  shell->GetFilePosition(file, &position);
  UINT8 bytes[2] = {0, 0};
  UINTN size = sizeof(bytes);
  status = shell->SetFilePosition(file, 0);
  if (!EFI_ERROR(status)) status = shell->ReadFile(file, &size, bytes);
  shell->SetFilePosition(file, position);
  shell->CloseFile(file);
  *Empty = !EFI_ERROR(status) && size == 0;
  if (EFI_ERROR(status) || size != sizeof(bytes) || bytes[0] != 0xFF || bytes[1] != 0xFE) return EFI_BUFFER_TOO_SMALL;
  return EFI_SUCCESS;
}

bool SameFile(const CHAR16 *First, const CHAR16 *Second) {
  return First != nullptr && Second != nullptr && CompareCommandNames(First, Second) == 0;
}
bool SameVariable(const CHAR16 *First, const CHAR16 *Second) {
  return First != nullptr && Second != nullptr && StrCmp(First, Second) == 0;
}

// Two targets of different streams that are one file or one variable.
bool SharesTarget(const RedirectionTargets &Targets) {
  for (UINT8 i = 0; i < 3; ++i) {
    for (UINT8 j = i + 1; j < 3; ++j) {
      if (SameFile(Targets.File[i], Targets.File[j])) return true;
      if (SameVariable(Targets.Variable[i], Targets.Variable[j])) return true;
    }
  }
  return false;
}

bool HasTarget(RedirectionPlan &Plan, RedirectedStream Stream) {
  return FileTarget(Plan, Stream) != nullptr || VariableTarget(Plan, Stream) != nullptr;
}

// An output or error variable must be one SetEnv would write, and volatile (an absent one
// will be).
bool WritableVariable(const CHAR16 *Name) {
  if (IsWriteProtectedVariable(Name)) return false;
  BOOLEAN is_volatile = FALSE;
  return !EFI_ERROR(IsVolatileVariable(Name, &is_volatile)) && is_volatile;
}

// An existing directory is never an output file: opening it to write would replace it
// (an empty one) or write nothing and report nothing (one that holds files).
bool IsDirectoryName(const CHAR16 *Name) {
  if (IsNullDeviceName(Name)) return false;
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0))) return false;
  EFI_FILE_INFO *info = ClientGetFileInfo(handle);
  ClientCloseFile(&handle);
  const bool directory = info != nullptr && (info->Attribute & EFI_FILE_DIRECTORY) != 0;
  FreePool(info);
  return directory;
}

// Appending keeps a file's encoding: UCS-2 onto a file that begins with the mark, 8-bit
// onto one that does not. A file without a byte yet takes either.
bool AppendKeepsEncoding(const CHAR16 *Name, BOOLEAN Unicode) {
  if (IsNullDeviceName(Name) || EFI_ERROR(ProbeExactName(Name))) return true;
  BOOLEAN empty = FALSE;
  const bool marked = !EFI_ERROR(HasByteOrderMark(Name, &empty));
  if (empty) return true;
  return Unicode ? marked : !marked;
}

}  // namespace

BOOLEAN IsNullDeviceName(const CHAR16 *Name) { return CompareCommandNames(Name, u"NUL") == 0; }

EFI_STATUS CheckRedirections(const CHAR16 *Line, RedirectionPlan &Plan) {
  if (SharesTarget(Plan.Targets)) return EFI_INVALID_PARAMETER;

  if (PipeRecord *pipe = NewestPipe()) {
    if (pipe->In != nullptr && HasTarget(Plan, RedirectedStream::Input)) return EFI_INVALID_PARAMETER;
    if (pipe->Out != nullptr && HasTarget(Plan, RedirectedStream::Output)) return EFI_INVALID_PARAMETER;
  }
  for (RedirectedStream stream : Streams) {
    if (FileTarget(Plan, stream) != nullptr && VariableTarget(Plan, stream) != nullptr) return EFI_INVALID_PARAMETER;
  }

  const bool writes = HasTarget(Plan, RedirectedStream::Output) || HasTarget(Plan, RedirectedStream::Error);
  if (!writes) return EFI_SUCCESS;
  for (RedirectedStream stream : WrittenStreams) {
    const CHAR16 *variable = VariableTarget(Plan, stream);
    if (variable != nullptr && !WritableVariable(variable)) return EFI_INVALID_PARAMETER;
  }
  if (StrStr(Line, u"connect -r") != nullptr) return EFI_INVALID_PARAMETER;
  for (RedirectedStream stream : WrittenStreams) {
    const CHAR16 *file = FileTarget(Plan, stream);
    if (file != nullptr && IsDirectoryName(file)) return EFI_INVALID_PARAMETER;
  }

  const CHAR16 *out = FileTarget(Plan, RedirectedStream::Output);
  if (out != nullptr && Plan.OutAppend && !AppendKeepsEncoding(out, Plan.OutUnicode)) return EFI_INVALID_PARAMETER;
  const CHAR16 *err = FileTarget(Plan, RedirectedStream::Error);
  if (err != nullptr && Plan.ErrAppend && !AppendKeepsEncoding(err, Plan.ErrUnicode)) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}
