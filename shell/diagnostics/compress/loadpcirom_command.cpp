// loadpcirom: loads and starts the UEFI drivers of PCI option ROM files, then connects
// every controller unless "-nc" is given.
#include "base/globals.h"
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "debug_command.h"
#include "efi/protocol/file.h"
#include "option_rom.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "support/file.h"

namespace {

constexpr const CHAR16 *Name = u"loadpcirom";

const ArgSpec LoadpciromFlags[] = {{u"-nc", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// The matched files, closed with the command.
struct MatchedFiles {
  EFI_SHELL_FILE_INFO *list = nullptr;
  MatchedFiles() = default;
  MatchedFiles(const MatchedFiles &) = delete;
  MatchedFiles &operator=(const MatchedFiles &) = delete;
  // The list is closed on every return from LoadRomFiles, including a break or a pattern that
  // failed halfway through the arguments.
  ~MatchedFiles() {
    if (list != nullptr) CloseMatchedFiles(&list);
  }
};

// Reads one file whole and hands it to LoadPciRomImages. The status returned here tells whether
// the file could be read; what became of its drivers is just printed, so a file in which no driver
// started still counts as a success.
SHELL_STATUS LoadRomFile(EFI_SHELL_FILE_INFO &File) {
  // A file can be in the list although its own open failed, so its status and handle are checked
  // before use.
  if (EFI_ERROR(File.Status) || File.Handle == nullptr) {
    DebugKit::Print(DebugToken::CannotOpenFile, Name, File.FullName);
    return SHELL_INVALID_PARAMETER;
  }
  if (CheckDirectoryHandle(File.Handle) == EFI_SUCCESS) {
    DebugKit::Print(DebugToken::DirectoryNotPermitted, Name, File.FullName);
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 size = 0;
  // The second test refuses a file whose size does not fit UINTN, which the allocation and the
  // read both use.
  if (EFI_ERROR(ClientGetFileSize(File.Handle, &size)) || size != static_cast<UINTN>(size)) {
    DebugKit::Print(DebugToken::ReadError, Name, File.FullName);
    return SHELL_INVALID_PARAMETER;
  }
  PoolPtr<UINT8> rom(static_cast<UINT8 *>(AllocatePool(size == 0 ? 1 : static_cast<UINTN>(size))));
  if (!rom) {
    DebugKit::Print(DebugToken::NoMemory, Name);
    return SHELL_OUT_OF_RESOURCES;
  }
  UINTN read = static_cast<UINTN>(size);
  // An empty file skips the read and goes on with size 0; LoadPciRomImages then reports it as
  // corrupt.
  EFI_STATUS status = size == 0 ? EFI_SUCCESS : ClientReadFile(File.Handle, &read, rom.Get());
  if (EFI_ERROR(status) || read != size) {
    DebugKit::Print(DebugToken::ReadError, Name, File.FullName);
    return SHELL_INVALID_PARAMETER;
  }
  status = LoadPciRomImages(rom.Get(), read, File.FullName);
  DebugKit::Print(DebugToken::RomLoadResult, File.FullName, status);
  return SHELL_SUCCESS;
}

// Every handle, connected recursively so the new drivers bind; FALSE when a break stopped it.
BOOLEAN ConnectEveryHandle() {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // Without a handle list there is nothing to connect. That is no break, so the answer is TRUE.
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) return TRUE;
  PoolPtr<EFI_HANDLE> owned(handles);
  for (UINTN i = 0; i < count; ++i) {
    if (ClientBreakRequested()) return FALSE;
    // The status is ignored, since many handles are not controllers and a failure on one must not
    // keep the rest from being connected. The last argument extends the connection to child
    // controllers.
    gBS->ConnectController(handles[i], nullptr, nullptr, TRUE);
  }
  return TRUE;
}

// The files the patterns match, each loaded; the status of the last file that failed.
SHELL_STATUS LoadRomFiles(const CommandArgs &Args) {
  MatchedFiles files;
  // Arguments count from 1. All patterns are opened into one list before any file is loaded, so a
  // pattern that fails here ends the command with no driver started.
  for (UINT64 position = 1; position <= Args.Count(); ++position) {
    const CHAR16 *pattern = Args.At(position);
    if (EFI_ERROR(OpenMatchedFiles(pattern, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &files.list))) {
      DebugKit::Print(DebugToken::CannotOpenFile, Name, pattern);
      return SHELL_ACCESS_DENIED;
    }
  }
  if (files.list == nullptr || IsListEmpty(&files.list->Link)) {
    DebugKit::Print(DebugToken::FileNotSpecified, Name);
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &file : FileInfoList(&files.list->Link)) {
    if (ClientBreakRequested()) return SHELL_ABORTED;
    SHELL_STATUS status = LoadRomFile(file);
    // A later success does not clear an earlier failure: if the first of two files cannot be read
    // and the second loads, the first one's status is returned.
    if (status != SHELL_SUCCESS) result = status;
  }
  return result;
}

}  // namespace

SHELL_STATUS EFIAPI LoadpciromCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, LoadpciromFlags}, args, &status)) return status;
  if (args.Count() == 0) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  status = LoadRomFiles(args);
  // Connecting is tried even after a failed file, because other files may have started drivers. A
  // break during it changes the result only if that was a success so far, so an earlier failure
  // stays visible.
  if (!args.Has(u"-nc") && !ConnectEveryHandle() && status == SHELL_SUCCESS) status = SHELL_ABORTED;
  return status;
}
