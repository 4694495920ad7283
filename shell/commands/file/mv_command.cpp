// mv: moves files and directories: renamed in place within one volume, copied and then
// deleted between volumes. A directory never moves into itself, the current directory
// never moves, and read-only items stay where they are.
#include "base/guards.h"
#include "base/list.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "copy_items.h"
#include "delete_tree.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "file_paths.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/path_text.h"
#include "support/hii.h"

namespace {

constexpr const CHAR16 *CommandName = u"mv";

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

constexpr UINT64 ReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// Where the sources go.
struct MoveDestination {
  PoolPtr<CHAR16> Name;  // full and normalised
  BOOLEAN IsDirectory;   // an existing directory: the sources go into it
  BOOLEAN ReadOnly;
};

BOOLEAN IsDirectoryInfo(const EFI_FILE_INFO *Info) {
  return Info != nullptr && (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

BOOLEAN IsReadOnlyInfo(const EFI_FILE_INFO *Info) {
  return Info != nullptr && (Info->Attribute & EFI_FILE_READ_ONLY) != 0;
}

// The command status of a failed move.
SHELL_STATUS MoveFailureStatus(EFI_STATUS Status) {
  switch (Status) {
    case EFI_SECURITY_VIOLATION: return SHELL_SECURITY_VIOLATION;
    case EFI_WRITE_PROTECTED: return SHELL_WRITE_PROTECTED;
    case EFI_OUT_OF_RESOURCES: return SHELL_OUT_OF_RESOURCES;
    case EFI_DEVICE_ERROR: return SHELL_DEVICE_ERROR;
    case EFI_ACCESS_DENIED: return SHELL_ACCESS_DENIED;
    case EFI_ABORTED: return SHELL_ABORTED;
    default: return SHELL_INVALID_PARAMETER;
  }
}

// Resolves the destination: an existing item it matches (a leading '\' is the current
// mapping's root, as everywhere), or the new name it gives.
SHELL_STATUS ResolveDestination(const CHAR16 *Destination, UINTN SourceCount, MoveDestination *Out) {
  PoolPtr<CHAR16> name;
  if (EFI_ERROR(CopyWithoutQuotes(Destination, name.Receive()))) return SHELL_OUT_OF_RESOURCES;
  EFI_SHELL_FILE_INFO *matches = nullptr;
  if (!EFI_ERROR(OpenMatchedFiles(name.Get(), ReadWrite | EFI_FILE_MODE_CREATE, &matches)) && matches != nullptr) {
    FileInfoList found(&matches->Link);
    EFI_SHELL_FILE_INFO *match = found.First();
    SHELL_STATUS status = SHELL_SUCCESS;
    if (match != found.Last()) {
      FileKit::Print(FileToken::AmbiguousDestination, CommandName, name.Get());
      status = SHELL_INVALID_PARAMETER;
    } else if (!IsDirectoryInfo(match->Info) && SourceCount > 1) {
      FileKit::Print(FileToken::DestinationIsFile, CommandName, match->FullName);
      status = SHELL_INVALID_PARAMETER;
    } else {
      Out->Name.Reset(StrDuplicate(match->FullName));
      Out->IsDirectory = IsDirectoryInfo(match->Info);
      Out->ReadOnly = IsReadOnlyInfo(match->Info);
      if (!Out->Name) status = SHELL_OUT_OF_RESOURCES;
    }
    CloseMatchedFiles(&matches);
    return status;
  }
  Out->Name.Reset(MakeFullPath(name.Get()));
  if (!Out->Name) {
    if (StrChr(name.Get(), u':') != nullptr) return SHELL_OUT_OF_RESOURCES;
    FileKit::Print(FileToken::NoCurrentDirectory, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

VOID PrintHiiFormat(UINT16 Token, const CHAR16 *First = nullptr, const CHAR16 *Second = nullptr) {
  PoolPtr<CHAR16> format(LookupHiiText(gFileHiiHandle, Token, nullptr));
  if (format) PrintFormatAt(AtCursor, AtCursor, format.Get(), First, Second);
}

// Renames the open source in place: its information record with the target's path on
// the volume as the new name.
SHELL_STATUS RenameInPlace(EFI_SHELL_FILE_INFO *Source, const CHAR16 *Target) {
  const CHAR16 *colon = StrChr(Target, u':');
  const CHAR16 *path = colon != nullptr ? colon + 1 : Target;
  UINTN length = StrLen(path);
  BOOLEAN into = length > 0 && path[length - 1] == u'\\';
  PoolPtr<CHAR16> new_name(ConcatenateText(path[0] == u'\\' ? u"" : u"\\", path, into ? Source->FileName : u""));
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
  if (new_name && Source->Info != nullptr) {
    UINTN name_size = StrSize(new_name.Get());
    PoolPtr<EFI_FILE_INFO> info(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(SIZE_OF_EFI_FILE_INFO + name_size)));
    if (info) {
      CopyMem(info.Get(), Source->Info, SIZE_OF_EFI_FILE_INFO);
      info->Size = SIZE_OF_EFI_FILE_INFO + name_size;
      CopyMem(info->FileName, new_name.Get(), name_size);
      status = ClientSetFileInfo(Source->Handle, info.Get());
    }
  }
  if (status == EFI_OUT_OF_RESOURCES) FileKit::Print(FileToken::MemoryNotAvailable, CommandName);
  if (EFI_ERROR(status)) {
    FileKit::Print(FileToken::StatusMessage, CommandName, status);
    return MoveFailureStatus(status);
  }
  PrintHiiFormat(FileToken::OkLine);
  return SHELL_SUCCESS;
}

// Copies the source to the other volume, then deletes it there.
SHELL_STATUS MoveAcrossVolumes(EFI_SHELL_FILE_INFO *Source, const CHAR16 *Target, OverwriteAnswer *Answer) {
  // The overwrite question has been asked already.
  SHELL_STATUS status = CopyOneItem(Source->FullName, Target, Answer, TRUE, CommandName);
  if (status != SHELL_SUCCESS) {
    switch (status) {
      case SHELL_ABORTED: return SHELL_ABORTED;
      case SHELL_ACCESS_DENIED: return SHELL_ACCESS_DENIED;
      default: return SHELL_INVALID_PARAMETER;
    }
  }
  status = DeleteTree(Source, TRUE, CommandName);
  if (status == SHELL_SUCCESS) PrintHiiFormat(FileToken::OkLine);
  return status;
}

// Moves one source entry; refusals print their message and give 2.
SHELL_STATUS MoveOne(EFI_SHELL_FILE_INFO *Source, const MoveDestination &Destination, OverwriteAnswer *Answer) {
  PoolPtr<CHAR16> target(Destination.IsDirectory ? ConcatenateText(Destination.Name.Get(), u"\\", Source->FileName)
                                                 : StrDuplicate(Destination.Name.Get()));
  if (!target) return SHELL_OUT_OF_RESOURCES;
  NormalizePath(target.Get());

  const CHAR16 *cwd = ClientGetCurDir(nullptr);
  if (IsDirectoryInfo(Source->Info) && cwd != nullptr) {
    PathRelation relation = RelatePaths(cwd, Source->FullName);
    if (relation == PathRelation::Same || relation == PathRelation::FirstInside) {
      FileKit::Print(FileToken::MoveCurrentDirectory);
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (IsReadOnlyInfo(Source->Info) || Source->Status == EFI_WRITE_PROTECTED || Destination.ReadOnly) {
    FileKit::Print(FileToken::MoveReadOnly, Source->FullName);
    return SHELL_INVALID_PARAMETER;
  }
  PathRelation relation = RelatePaths(target.Get(), Source->FullName);
  if (relation == PathRelation::Same || relation == PathRelation::FirstInside) {
    FileKit::Print(FileToken::MoveIntoItself);
    return SHELL_INVALID_PARAMETER;
  }

  PrintHiiFormat(FileToken::MovingFormat, Source->FullName, target.Get());
  if (!EFI_ERROR(ProbeFileName(target.Get()))) {
    switch (DecideOverwrite(Answer)) {
      case OverwriteDecision::Overwrite:
        gClient.Shell->DeleteFileByName(target.Get());
        break;
      case OverwriteDecision::Skip:
        return SHELL_SUCCESS;
      case OverwriteDecision::Abort:
        return SHELL_ABORTED;
    }
  }
  if (!OnSameVolume(Source->FullName, target.Get())) return MoveAcrossVolumes(Source, target.Get(), Answer);
  return RenameInPlace(Source, target.Get());
}

SHELL_STATUS MoveList(EFI_SHELL_FILE_INFO *Sources, OverwriteAnswer *Answer, const CHAR16 *Destination) {
  FileInfoList entries(&Sources->Link);
  UINTN count = 0;
  for (EFI_SHELL_FILE_INFO &entry : entries) count += IsDotOrDotDot(entry.FileName) ? 0 : 1;
  MoveDestination destination{};
  SHELL_STATUS result = ResolveDestination(Destination, count, &destination);
  if (result != SHELL_SUCCESS) return result;
  for (EFI_SHELL_FILE_INFO &entry : entries) {
    if (IsDotOrDotDot(entry.FileName)) continue;
    if (ClientBreakRequested()) return SHELL_ABORTED;
    SHELL_STATUS status = MoveOne(&entry, destination, Answer);
    if (status == SHELL_ABORTED) return status;
    if (result == SHELL_SUCCESS) result = status;
  }
  return result;
}

}  // namespace

SHELL_STATUS EFIAPI MvCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName}, args, &status)) return status;
  const UINTN count = args.Count();
  if (count == 0) {
    FileKit::Print(FileToken::TooFewArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }

  PoolPtr<CHAR16> destination;
  UINTN source_count = count - 1;
  if (count == 1) {
    const CHAR16 *cwd = ClientGetCurDir(nullptr);
    if (cwd == nullptr) {
      FileKit::Print(FileToken::NoCurrentDirectory, CommandName);
      return SHELL_INVALID_PARAMETER;
    }
    destination.Reset(ConcatenateText(cwd, u"\\", nullptr));
    source_count = 1;
  } else {
    destination.Reset(StrDuplicate(args.At(count)));
  }
  if (!destination) return SHELL_OUT_OF_RESOURCES;

  OverwriteAnswer answer;
  for (UINTN position = 1; position <= source_count; ++position) {
    const CHAR16 *name = args.At(position);
    EFI_SHELL_FILE_INFO *sources = nullptr;
    SHELL_STATUS result = SHELL_SUCCESS;
    if (EFI_ERROR(OpenMatchedFiles(name, ReadWrite, &sources))) {
      FileKit::Print(FileToken::FileNotFound, CommandName, name);
      result = SHELL_NOT_FOUND;
    } else {
      result = MoveList(sources, &answer, destination.Get());
      if (EFI_ERROR(CloseMatchedFiles(&sources)) && result == SHELL_SUCCESS) {
        FileKit::Print(FileToken::FileError, CommandName, args.At(1), EFI_ACCESS_DENIED);
        result = SHELL_ACCESS_DENIED;
      }
    }
    if (status == SHELL_SUCCESS) status = result;
    if (result == SHELL_ABORTED) break;
  }
  return status;
}
