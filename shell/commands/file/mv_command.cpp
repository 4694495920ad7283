// mv: moves files and directories: renamed in place within one volume, copied and then
// deleted between volumes. A directory never moves into itself, the current directory
// never moves, and read-only items stay where they are.
#include "base/guards.h"
#include "base/list.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "copy_destination.h"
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
  BOOLEAN Exists;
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

// Takes the one existing item Name stands for as the destination; FALSE when none exists.
BOOLEAN TakeExisting(const CHAR16 *Name, const EFI_FILE_INFO *Info, MoveDestination *Out) {
  Out->Name.Reset(StrDuplicate(Name));
  Out->Exists = TRUE;
  Out->IsDirectory = IsDirectoryInfo(Info);
  Out->ReadOnly = IsReadOnlyInfo(Info);
  return Out->Name ? TRUE : FALSE;
}

// Resolves the destination: the existing item it names as it stands (a leading '\' is the
// current mapping's root, as everywhere); else, when the user typed it, the one existing
// item it matches as a pattern; else the new name it gives.
SHELL_STATUS ResolveDestination(const CHAR16 *Destination, BOOLEAN Typed, MoveDestination *Out) {
  PoolPtr<CHAR16> name;
  if (EFI_ERROR(CopyWithoutQuotes(Destination, name.Receive()))) return SHELL_OUT_OF_RESOURCES;
  PoolPtr<CHAR16> full(MakeFullPath(name.Get()));
  if (!full) {
    if (StrChr(name.Get(), u':') != nullptr) return SHELL_OUT_OF_RESOURCES;
    FileKit::Print(FileToken::NoCurrentDirectory, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_FILE_HANDLE handle = nullptr;
  if (!EFI_ERROR(ClientOpenByName(full.Get(), &handle, EFI_FILE_MODE_READ, 0))) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(handle));
    ClientCloseFile(&handle);
    return TakeExisting(full.Get(), info.Get(), Out) ? SHELL_SUCCESS : SHELL_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(CheckDirectoryName(full.Get()))) {
    // A bare mapping: its root.
    if (!TakeExisting(full.Get(), nullptr, Out)) return SHELL_OUT_OF_RESOURCES;
    Out->IsDirectory = TRUE;
    return SHELL_SUCCESS;
  }
  EFI_SHELL_FILE_INFO *matches = nullptr;
  if (Typed && !EFI_ERROR(OpenMatchedFiles(name.Get(), EFI_FILE_MODE_READ, &matches)) && matches != nullptr) {
    FileInfoList found(&matches->Link);
    EFI_SHELL_FILE_INFO *match = found.First();
    SHELL_STATUS status = SHELL_SUCCESS;
    if (match != found.Last()) {
      FileKit::Print(FileToken::AmbiguousDestination, CommandName, name.Get());
      status = SHELL_INVALID_PARAMETER;
    } else if (!TakeExisting(match->FullName, match->Info, Out)) {
      status = SHELL_OUT_OF_RESOURCES;
    }
    CloseMatchedFiles(&matches);
    return status;
  }
  Out->Name.Reset(full.Release());
  return SHELL_SUCCESS;
}

// Several sources go only into a directory.
SHELL_STATUS CheckSeveralSources(const MoveDestination &Destination) {
  if (Destination.IsDirectory) return SHELL_SUCCESS;
  if (Destination.Exists) {
    FileKit::Print(FileToken::DestinationIsFile, CommandName, Destination.Name.Get());
  } else {
    FileKit::Print(FileToken::NotADirectory, CommandName, Destination.Name.Get());
  }
  return SHELL_INVALID_PARAMETER;
}

VOID PrintHiiFormat(UINT16 Token, const CHAR16 *First = nullptr, const CHAR16 *Second = nullptr) {
  PoolPtr<CHAR16> format(LookupHiiText(gFileHiiHandle, Token, nullptr));
  if (format) PrintFormatAt(AtCursor, AtCursor, format.Get(), First, Second);
}

SHELL_STATUS ReportFailure(EFI_STATUS Status) {
  if (Status == EFI_OUT_OF_RESOURCES) FileKit::Print(FileToken::MemoryNotAvailable, CommandName);
  FileKit::Print(FileToken::StatusMessage, CommandName, Status);
  return MoveFailureStatus(Status);
}

// Renames the open source in place: its information record with the target's path on
// the volume as the new name.
EFI_STATUS RenameInPlace(EFI_SHELL_FILE_INFO *Source, const CHAR16 *Target) {
  const CHAR16 *colon = StrChr(Target, u':');
  const CHAR16 *path = colon != nullptr ? colon + 1 : Target;
  UINTN length = StrLen(path);
  BOOLEAN into = length > 0 && path[length - 1] == u'\\';
  PoolPtr<CHAR16> new_name(ConcatenateText(path[0] == u'\\' ? u"" : u"\\", path, into ? Source->FileName : u""));
  if (!new_name || Source->Info == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN name_size = StrSize(new_name.Get());
  PoolPtr<EFI_FILE_INFO> info(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(SIZE_OF_EFI_FILE_INFO + name_size)));
  if (!info) return EFI_OUT_OF_RESOURCES;
  CopyMem(info.Get(), Source->Info, SIZE_OF_EFI_FILE_INFO);
  info->Size = SIZE_OF_EFI_FILE_INFO + name_size;
  CopyMem(info->FileName, new_name.Get(), name_size);
  return ClientSetFileInfo(Source->Handle, info.Get());
}

// The ways a file system turns a rename down that a copy can still do (U-Boot's FAT
// refuses every rename through SetInfo).
BOOLEAN RenameRefused(EFI_STATUS Status) { return Status == EFI_ACCESS_DENIED || Status == EFI_UNSUPPORTED; }

// Deletes what a failed copy left of a target that did not exist before.
VOID DiscardPartialTarget(const CHAR16 *Target) {
  EFI_SHELL_FILE_INFO entry{};
  if (EFI_ERROR(ClientOpenByName(Target, &entry.Handle, ReadWrite, 0))) return;
  entry.FullName = Target;
  entry.FileName = Target;
  DeleteTree(&entry, TRUE, CommandName);
  if (entry.Handle != nullptr) ClientCloseFile(&entry.Handle);
}

// Copies the source to the target (over an existing target file in place, once the source
// is open and the room is known), then deletes the source.
SHELL_STATUS MoveByCopy(EFI_SHELL_FILE_INFO *Source, const CHAR16 *Target, BOOLEAN TargetExisted,
                        OverwriteAnswer *Answer) {
  // The overwrite question has been asked already.
  SHELL_STATUS status = CopyOneItem(Source->FullName, Target, Answer, TRUE, CommandName);
  if (status != SHELL_SUCCESS) {
    if (!TargetExisted) DiscardPartialTarget(Target);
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
  // The target is the name just made, never a pattern.
  SHELL_FILE_HANDLE existing = nullptr;
  const BOOLEAN target_exists = !EFI_ERROR(ClientOpenByName(target.Get(), &existing, EFI_FILE_MODE_READ, 0));
  if (target_exists) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(existing));
    ClientCloseFile(&existing);
    // Only a file is written over: a directory on either side would have to go first.
    if (IsDirectoryInfo(Source->Info) || !info || IsDirectoryInfo(info.Get())) return ReportFailure(EFI_ACCESS_DENIED);
    switch (DecideOverwrite(Answer)) {
      case OverwriteDecision::Overwrite:
        // The old contents go only as the new ones are written.
        return MoveByCopy(Source, target.Get(), TRUE, Answer);
      case OverwriteDecision::Skip:
        return SHELL_SUCCESS;
      case OverwriteDecision::Abort:
        return SHELL_ABORTED;
    }
  }
  if (!OnSameVolume(Source->FullName, target.Get())) return MoveByCopy(Source, target.Get(), FALSE, Answer);
  EFI_STATUS status = RenameInPlace(Source, target.Get());
  if (RenameRefused(status)) return MoveByCopy(Source, target.Get(), FALSE, Answer);
  if (EFI_ERROR(status)) return ReportFailure(status);
  PrintHiiFormat(FileToken::OkLine);
  return SHELL_SUCCESS;
}

SHELL_STATUS MoveList(EFI_SHELL_FILE_INFO *Sources, OverwriteAnswer *Answer, const MoveDestination &Destination) {
  FileInfoList entries(&Sources->Link);
  UINTN count = 0;
  for (EFI_SHELL_FILE_INFO &entry : entries) count += IsDotOrDotDot(entry.FileName) ? 0 : 1;
  SHELL_STATUS result = count > 1 ? CheckSeveralSources(Destination) : SHELL_SUCCESS;
  if (result != SHELL_SUCCESS) return result;
  for (EFI_SHELL_FILE_INFO &entry : entries) {
    if (IsDotOrDotDot(entry.FileName)) continue;
    if (ClientBreakRequested()) return SHELL_ABORTED;
    SHELL_STATUS status = MoveOne(&entry, Destination, Answer);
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
  CopyWords words;
  if (!ReadCopyWords(args, CommandName, u"\\", &words, &status)) return status;
  PoolPtr<CHAR16> &destination = words.Destination;

  // The destination is resolved once, before anything moves: several sources go only
  // into a directory, never one after the other onto one name.
  MoveDestination resolved{};
  status = ResolveDestination(destination.Get(), args.Count() > 1, &resolved);
  if (status != SHELL_SUCCESS) return status;
  if (words.SourceCount > 1) {
    status = CheckSeveralSources(resolved);
    if (status != SHELL_SUCCESS) return status;
  }

  OverwriteAnswer answer;
  for (UINTN position = 1; position <= words.SourceCount; ++position) {
    const CHAR16 *name = args.At(position);
    EFI_SHELL_FILE_INFO *sources = nullptr;
    SHELL_STATUS result = SHELL_SUCCESS;
    if (EFI_ERROR(OpenMatchedFiles(name, ReadWrite, &sources))) {
      FileKit::Print(FileToken::FileNotFound, CommandName, name);
      result = SHELL_NOT_FOUND;
    } else {
      result = MoveList(sources, &answer, resolved);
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
