// mkdir: creates directories, with every missing level above them.
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "open_file.h"
#include "shell/client_files.h"
#include "shell/hii_print.h"
#include "shell/path_text.h"

namespace {

constexpr const CHAR16 *CommandName = u"mkdir";

// EFI_SUCCESS when Name opens and is a directory, EFI_NOT_FOUND when it opens as a file,
// else the open error.
EFI_STATUS OpenAsDirectory(const CHAR16 *Name, OpenFile *Directory) {
  EFI_STATUS status = ClientOpenByName(Name, Directory->Receive(), EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(Directory->Get()));
  return info && (info->Attribute & EFI_FILE_DIRECTORY) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The directory Name exists afterwards: opened, or created. A file in the way is a
// failure, not a directory.
BOOLEAN MakeOneLevel(const CHAR16 *Name) {
  OpenFile directory;
  EFI_STATUS status = OpenAsDirectory(Name, &directory);
  if (status == EFI_SUCCESS) return TRUE;
  if (status == EFI_NOT_FOUND && directory) return FALSE;
  if (EFI_ERROR(ClientCreateDir(Name, directory.Receive()))) return FALSE;
  PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(directory.Get()));
  return info && (info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

// Walks Name at every '\' after its first character: each level up to there, then the
// whole name.
SHELL_STATUS MakeDirectoryPath(const CHAR16 *Name) {
  PoolPtr<CHAR16> path(StrDuplicate(Name));
  if (!path) return SHELL_OUT_OF_RESOURCES;
  NormalizePath(path.Get());
  for (CHAR16 *at = path.Get() + 1; *at != 0; ++at) {
    if (*at != u'\\') continue;
    CHAR16 kept = at[1];
    at[1] = 0;
    BOOLEAN made = MakeOneLevel(path.Get());
    at[1] = kept;
    if (!made) return SHELL_ACCESS_DENIED;
  }
  return MakeOneLevel(path.Get()) ? SHELL_SUCCESS : SHELL_ACCESS_DENIED;
}

}  // namespace

SHELL_STATUS EFIAPI MkdirCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName}, args, &status)) return status;
  if (args.Count() == 0) {
    FileKit::Print(FileToken::TooFewArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  for (UINTN position = 1; position <= args.Count(); ++position) {
    const CHAR16 *name = args.At(position);
    OpenFile existing;
    if (OpenAsDirectory(name, &existing) == EFI_SUCCESS) {
      FileKit::Print(FileToken::DirectoryExists, name);
      status = SHELL_INVALID_PARAMETER;
      continue;
    }
    existing.Close();
    SHELL_STATUS made = MakeDirectoryPath(name);
    if (made == SHELL_ACCESS_DENIED) {
      FileKit::Print(FileToken::DirectoryNotCreated, name);
      return made;
    }
    if (made != SHELL_SUCCESS) return made;
  }
  return status;
}
