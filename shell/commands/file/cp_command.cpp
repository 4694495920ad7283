// cp: copies files and directories (with "-r") to another name or into a directory,
// asking before it overwrites unless "-q" is given or a script runs.
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "copy_destination.h"
#include "copy_items.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "file_paths.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/path_text.h"

namespace {

constexpr const CHAR16 *CommandName = u"cp";

const ArgSpec CpFlags[] = {{u"-r", ArgSwitch}, {u"-q", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

constexpr UINT64 SourceOpenMode = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

BOOLEAN IsReadOnlyName(const CHAR16 *Name) {
  SHELL_FILE_HANDLE handle = nullptr;
  if (EFI_ERROR(ClientOpenByName(Name, &handle, EFI_FILE_MODE_READ, 0))) return FALSE;
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
  ClientCloseFile(&handle);
  return info && (info->Attribute & EFI_FILE_READ_ONLY) != 0;
}

// Copies the sources to Destination: to the existing file or directory it names as it
// stands, else (when the user typed it) to the one it matches as a pattern, or to the new
// name it gives.
SHELL_STATUS CopyToTarget(EFI_SHELL_FILE_INFO *Sources, const CHAR16 *Destination, BOOLEAN Silent,
                          BOOLEAN Recursive, BOOLEAN Typed) {
  PoolPtr<CHAR16> full(MakeFullPath(Destination));
  if (full && !EFI_ERROR(ProbeExactName(full.Get()))) {
    if (IsReadOnlyName(full.Get())) {
      FileKit::Print(FileToken::DestinationReadOnly, CommandName);
      return SHELL_ACCESS_DENIED;
    }
    return CopyList(Sources, full.Get(), Silent, Recursive, nullptr, CommandName);
  }
  EFI_SHELL_FILE_INFO *matches = nullptr;
  if (!Typed || EFI_ERROR(OpenMatchedFiles(Destination, EFI_FILE_MODE_READ, &matches)) || matches == nullptr) {
    return CopyList(Sources, Destination, Silent, Recursive, nullptr, CommandName);
  }
  FileInfoList found(&matches->Link);
  SHELL_STATUS status = SHELL_SUCCESS;
  if (found.First() != found.Last()) {
    FileKit::Print(FileToken::AmbiguousDestination, CommandName, Destination);
    status = SHELL_INVALID_PARAMETER;
  } else if (found.First()->Info != nullptr && (found.First()->Info->Attribute & EFI_FILE_READ_ONLY) != 0) {
    FileKit::Print(FileToken::DestinationReadOnly, CommandName);
    status = SHELL_ACCESS_DENIED;
  } else {
    status = CopyList(Sources, found.First()->FullName, Silent, Recursive, nullptr, CommandName);
  }
  CloseMatchedFiles(&matches);
  return status;
}

}  // namespace

SHELL_STATUS EFIAPI CpCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, CpFlags}, args, &status)) return status;
  // Scripts never stop to ask.
  const BOOLEAN silent = gClient.Shell->BatchIsActive() || args.Has(u"-q");
  const BOOLEAN recursive = args.Has(u"-r");
  CopyWords words;
  if (!ReadCopyWords(args, CommandName, nullptr, &words, &status)) return status;
  PoolPtr<CHAR16> &destination = words.Destination;
  NormalizePath(destination.Get());

  // Every source must match before anything is copied.
  EFI_SHELL_FILE_INFO *sources = nullptr;
  for (UINTN position = 1; position <= words.SourceCount; ++position) {
    const CHAR16 *name = args.At(position);
    if (EFI_ERROR(OpenMatchedFiles(name, SourceOpenMode, &sources))) {
      FileKit::Print(FileToken::FileNotFound, CommandName, name);
      if (sources != nullptr) CloseMatchedFiles(&sources);
      return SHELL_NOT_FOUND;
    }
  }
  status = CopyToTarget(sources, destination.Get(), silent, recursive, args.Count() > 1);
  EFI_STATUS closed = CloseMatchedFiles(&sources);
  if (EFI_ERROR(closed) && status == SHELL_SUCCESS) {
    FileKit::Print(FileToken::FileError, CommandName, destination.Get(), closed);
    return SHELL_ACCESS_DENIED;
  }
  return status;
}
