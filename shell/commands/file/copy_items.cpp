// Copying one item, and a list of items, by name.
#include "copy_items.h"

#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "directory_entries.h"
#include "file_commands.h"
#include "file_paths.h"
#include "open_file.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/path_text.h"
#include "support/hii.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// Large chunks keep a copy at the speed of the device; a small file takes a small buffer.
constexpr UINTN CopyChunkSize = 1024 * 1024;

// Copies a list of entries by calling itself through directories. CopyList vets the whole list,
// works out each target name and passes it to CopyOneItem, which settles overwriting and opens the
// source. Files then go through CopyFileContents in chunks, while CopyDirectory creates the target
// and hands the source's entries back to CopyList. One OverwriteAnswer is passed down by pointer,
// so "all" or "cancel" given deep in a tree holds for the rest of the command. The first status
// other than success ends the copy.
BOOLEAN IsDirectoryInfo(const EFI_FILE_INFO *Info) {
  return Info != nullptr && (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

SHELL_STATUS CopyDirectory(const CHAR16 *Source, const CHAR16 *Target, OverwriteAnswer *Answer, BOOLEAN Silent,
                           const CHAR16 *CommandName) {
  OpenFile directory;
  EFI_STATUS status = ClientCreateDir(Target, directory.Receive());
  // A failed create, unreadable information and an existing plain file all end up in the one
  // refusal below.
  PoolPtr<EFI_FILE_INFO> info(EFI_ERROR(status) ? nullptr : ClientGetFileInfo(directory.Get()));
  // A file of that name does not become a directory.
  if (!IsDirectoryInfo(info.Get())) {
    FileKit::Print(FileToken::DestinationDirectoryFailed, CommandName, Target);
    return SHELL_ACCESS_DENIED;
  }
  // Closed before the descent, so nested levels do not each keep a target handle open.
  directory.Close();

  PoolPtr<CHAR16> into(ConcatenateText(Target, u"\\", nullptr));
  if (!into) return SHELL_OUT_OF_RESOURCES;
  // The source's entries come from its own handle; a listing that fails is a failed copy,
  // never an empty directory.
  EFI_SHELL_FILE_INFO *list = nullptr;
  status = ReadDirectoryEntries(Source, nullptr, &list);
  if (EFI_ERROR(status)) {
    FileKit::Print(FileToken::ReadError, CommandName, Source);
    return CommandStatusOf(status);
  }
  // The source directory is empty; its target already exists by now, so the copy is complete.
  if (list == nullptr) return SHELL_SUCCESS;
  SHELL_STATUS result = CopyList(list, into.Get(), Silent, TRUE, Answer, CommandName);
  CloseMatchedFiles(&list);
  return result;
}

// Removes a target this copy created when the copy fails, so no truncated file is left.
VOID DiscardCreated(OpenFile *Target, BOOLEAN Created) {
  // A target that was there before is merely closed, even if part of it has been overwritten;
  // deleting it would remove a file this copy did not make.
  if (Created) {
    Target->Delete();
  } else {
    Target->Close();
  }
}

SHELL_STATUS CopyFileContents(OpenFile *Source, const EFI_FILE_INFO &SourceInfo, const CHAR16 *SourceName,
                              const CHAR16 *TargetName, const CHAR16 *CommandName) {
  // This must come before the open, because the create mode would make the file and every target
  // would then look as if it had existed.
  const BOOLEAN created = EFI_ERROR(ProbeExactName(TargetName));
  OpenFile target;
  EFI_STATUS status = ClientOpenByName(TargetName, target.Receive(),
                                       EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  PoolPtr<EFI_FILE_INFO> target_info(EFI_ERROR(status) ? nullptr : ClientGetFileInfo(target.Get()));
  if (!target_info || IsDirectoryInfo(target_info.Get())) {
    FileKit::Print(FileToken::DestinationCreateFailed, CommandName, TargetName);
    return SHELL_ACCESS_DENIED;
  }
  const UINT64 old_size = target_info->FileSize;
  PoolPtr<EFI_FILE_SYSTEM_INFO> volume(ReadFileSystemInfo(target.Get()));
  // The file is written in place, so only its growth needs room: 10 MB over an old 8 MB needs 2 MB
  // free. Testing the sizes first also keeps the unsigned subtraction from wrapping. If the volume
  // cannot be queried, the check is skipped and the writes themselves must report a full volume.
  if (volume && SourceInfo.FileSize > old_size && volume->FreeSpace < SourceInfo.FileSize - old_size) {
    FileKit::Print(FileToken::InsufficientCapacity, CommandName);
    DiscardCreated(&target, created);
    return SHELL_VOLUME_FULL;
  }
  // The extra byte keeps the buffer from having size 0 for an empty file. A 500-byte file gets 501
  // bytes; one of 1 MiB or more gets the full chunk.
  const UINTN chunk = SourceInfo.FileSize < CopyChunkSize ? static_cast<UINTN>(SourceInfo.FileSize) + 1 : CopyChunkSize;
  PoolPtr<UINT8> buffer(static_cast<UINT8 *>(AllocatePool(chunk)));
  if (!buffer) {
    FileKit::Print(FileToken::AllocationFailed, CommandName);
    DiscardCreated(&target, created);
    return SHELL_OUT_OF_RESOURCES;
  }

  // Every chunk is written, the last short one too.
  UINT64 written = 0;
  for (;;) {
    UINTN size = chunk;
    status = ClientReadFile(Source->Get(), &size, buffer.Get());
    if (EFI_ERROR(status)) {
      FileKit::Print(FileToken::ReadError, CommandName, SourceName);
      DiscardCreated(&target, created);
      return CommandStatusOf(status);
    }
    if (size == 0) break;
    // The write call replaces the size with what it really wrote, so a separate variable is needed
    // to notice a short write, which counts as a full volume even without an error.
    UINTN write_size = size;
    status = ClientWriteFile(target.Get(), &write_size, buffer.Get());
    if (!EFI_ERROR(status) && write_size != size) status = EFI_VOLUME_FULL;
    if (EFI_ERROR(status)) {
      FileKit::Print(FileToken::WriteError, CommandName, TargetName);
      DiscardCreated(&target, created);
      return CommandStatusOf(status);
    }
    written += size;
  }

  // A longer file written over loses its old tail.
  if (old_size > written) {
    PoolPtr<EFI_FILE_INFO> info(ClientGetFileInfo(target.Get()));
    status = EFI_DEVICE_ERROR;
    if (info) {
      info->FileSize = written;
      status = ClientSetFileInfo(target.Get(), info.Get());
    }
    if (EFI_ERROR(status)) {
      FileKit::Print(FileToken::WriteError, CommandName, TargetName);
      return CommandStatusOf(status);
    }
  }
  return SHELL_SUCCESS;
}

// The name a source entry is copied to.
CHAR16 *TargetNameFor(const EFI_SHELL_FILE_INFO &Entry, const CHAR16 *Destination, BOOLEAN IntoDestination) {
  // With Destination "fs0:\dir" and an entry "a.txt", the result is "fs0:\dir\a.txt" when copying
  // into it, or "fs0:\dir" itself otherwise. The caller owns the returned text.
  if (!IntoDestination) return MakeFullPath(Destination);
  PoolPtr<CHAR16> base(MakeFullPath(Destination));
  if (!base) return nullptr;
  return NormalizePath(ConcatenateText(base.Get(), u"\\", Entry.FileName));
}

// Every directory above Path opens.
BOOLEAN ParentPathExists(const CHAR16 *Path) {
  PoolPtr<CHAR16> parent(StrDuplicate(Path));
  if (!parent) return FALSE;
  CHAR16 *last = nullptr;
  for (CHAR16 *at = parent.Get(); *at != 0; ++at) {
    if (*at == u'\\') last = at;
  }
  // Just the nearest parent is opened, which cannot work unless those above it exist.
  // "fs0:\dir\a.txt" is cut to "fs0:\dir" and opened; "fs0:\a.txt" is cut to "fs0:", which is
  // accepted without opening.
  if (last == nullptr) return TRUE;
  *last = 0;
  UINTN length = StrLen(parent.Get());
  if (length == 0 || parent[length - 1] == u':') return TRUE;
  OpenFile directory;
  return !EFI_ERROR(ClientOpenByName(parent.Get(), directory.Receive(), EFI_FILE_MODE_READ, 0));
}

VOID PrintHiiFormat(UINT16 Token, const CHAR16 *First, const CHAR16 *Second) {
  PoolPtr<CHAR16> format(LookupHiiText(gFileHiiHandle, Token, nullptr));
  if (format) PrintFormatAt(AtCursor, AtCursor, format.Get(), First, Second);
}

}  // namespace

OverwriteDecision DecideOverwrite(OverwriteAnswer *Answer) {
  // A kept answer settles the matter without a prompt. Yes and No are never stored, so the next
  // existing target asks again.
  if (Answer->Kept == AnswerAll) return OverwriteDecision::Overwrite;
  if (Answer->Kept == AnswerCancel) return OverwriteDecision::Abort;
  VOID *reply = nullptr;
  EFI_STATUS status = AskUserHii(AskYesNoAllCancel, FileToken::OverwritePrompt, gFileHiiHandle, &reply);
  PoolPtr<UINT32> answer(static_cast<UINT32 *>(reply));
  if (EFI_ERROR(status) || !answer) return OverwriteDecision::Abort;
  switch (*answer) {
    case AnswerYes:
      return OverwriteDecision::Overwrite;
    case AnswerNo:
      return OverwriteDecision::Skip;
    case AnswerAll:
      Answer->Kept = AnswerAll;
      return OverwriteDecision::Overwrite;
    case AnswerCancel:
      Answer->Kept = AnswerCancel;
      return OverwriteDecision::Abort;
    default:
      return OverwriteDecision::Abort;
  }
}

SHELL_STATUS CopyOneItem(const CHAR16 *Source, const CHAR16 *Target, OverwriteAnswer *Answer, BOOLEAN Silent,
                         const CHAR16 *CommandName) {
  // An identical name needs no copy. Other spellings of the same place are caught earlier, in
  // CopyList.
  if (StrCmp(Source, Target) == 0) return SHELL_SUCCESS;
  if (!Silent && !EFI_ERROR(ProbeExactName(Target))) {
    switch (DecideOverwrite(Answer)) {
      case OverwriteDecision::Overwrite:
        break;
      case OverwriteDecision::Skip:
        // A declined file counts as success, so CopyList carries on with the next entry; an abort
        // ends the whole list.
        return SHELL_SUCCESS;
      case OverwriteDecision::Abort:
        return SHELL_ABORTED;
    }
  }
  OpenFile source;
  EFI_STATUS status = ClientOpenByName(Source, source.Receive(), EFI_FILE_MODE_READ, 0);
  PoolPtr<EFI_FILE_INFO> info(EFI_ERROR(status) ? nullptr : ClientGetFileInfo(source.Get()));
  if (!info) {
    FileKit::Print(FileToken::SourceOpenFailed, CommandName, Source);
    return SHELL_ACCESS_DENIED;
  }
  if (IsDirectoryInfo(info.Get())) {
    // CopyDirectory works from the name and opens the source again itself, so this handle is not
    // needed during the descent.
    source.Close();
    return CopyDirectory(Source, Target, Answer, Silent, CommandName);
  }
  return CopyFileContents(&source, *info, Source, Target, CommandName);
}

SHELL_STATUS CopyList(EFI_SHELL_FILE_INFO *List, const CHAR16 *Destination, BOOLEAN Silent, BOOLEAN Recursive,
                      OverwriteAnswer *Answer, const CHAR16 *CommandName) {
  PoolPtr<CHAR16> destination;
  if (EFI_ERROR(CopyWithoutQuotes(Destination, destination.Receive()))) return SHELL_OUT_OF_RESOURCES;
  FileInfoList entries(&List->Link);
  UINTN count = 0;
  for (EFI_SHELL_FILE_INFO &entry : entries) count += IsDotOrDotDot(entry.FileName) ? 0 : 1;
  const BOOLEAN into_destination = !EFI_ERROR(CheckDirectoryName(destination.Get()));
  // Several entries cannot share one new name. A single entry may, since Destination is then the
  // name of the copy.
  if (!into_destination && count != 1) {
    FileKit::Print(FileToken::NotADirectory, CommandName, destination.Get());
    return SHELL_INVALID_PARAMETER;
  }
  // This separate pass runs before anything is copied, so a directory late in the list is refused
  // before earlier files are written. A directory entry also needs Destination to exist as a
  // directory already.
  for (EFI_SHELL_FILE_INFO &entry : entries) {
    if (IsDotOrDotDot(entry.FileName) || !IsDirectoryInfo(entry.Info)) continue;
    if (!Recursive) {
      FileKit::Print(FileToken::CopyNeedsRecursion, CommandName);
      return SHELL_INVALID_PARAMETER;
    }
    if (!into_destination) {
      FileKit::Print(FileToken::NotADirectory, CommandName, destination.Get());
      return SHELL_INVALID_PARAMETER;
    }
  }

  OverwriteAnswer own_answer;
  OverwriteAnswer *answer = Answer != nullptr ? Answer : &own_answer;
  for (EFI_SHELL_FILE_INFO &entry : entries) {
    if (IsDotOrDotDot(entry.FileName)) continue;
    // Asked between entries; the chunk loop of a single file does not look for a break.
    if (ClientBreakRequested()) return SHELL_ABORTED;
    PoolPtr<CHAR16> target(TargetNameFor(entry, destination.Get(), into_destination));
    if (!target) {
      FileKit::Print(FileToken::DirectoryNotFound, CommandName, destination.Get());
      return SHELL_INVALID_PARAMETER;
    }
    if (!ParentPathExists(target.Get())) {
      FileKit::Print(FileToken::PathDoesNotExist, CommandName, target.Get());
      return SHELL_DEVICE_ERROR;
    }
    // Compared as places on their volumes, so a second name of the source (another case,
    // ".\", another mapping of the volume) is still the source.
    switch (RelatePaths(target.Get(), entry.FullName)) {
      case PathRelation::Same:
      case PathRelation::FirstInside:
        FileKit::Print(FileToken::SourceIsDestination, CommandName);
        return SHELL_INVALID_PARAMETER;
      case PathRelation::SecondInside:
        if (IsDirectoryInfo(entry.Info) && !EFI_ERROR(CheckDirectoryName(target.Get()))) {
          FileKit::Print(FileToken::DestinationIsParent, CommandName);
          return SHELL_INVALID_PARAMETER;
        }
        break;
      case PathRelation::Unrelated:
        break;
    }
    if (!Silent) PrintHiiFormat(FileToken::CopyingFormat, entry.FullName, target.Get());
    SHELL_STATUS status = CopyOneItem(entry.FullName, target.Get(), answer, Silent, CommandName);
    // Entries copied before the failure stay in place.
    if (status != SHELL_SUCCESS) return status;
  }
  // Nested calls are given an Answer and stay quiet here, so the closing line appears once per
  // command.
  if (Answer == nullptr) {
    PoolPtr<CHAR16> ok(LookupHiiText(gFileHiiHandle, FileToken::OkLine, nullptr));
    if (ok) PrintFormatAt(AtCursor, AtCursor, ok.Get());
  }
  return SHELL_SUCCESS;
}
