// Deleting a tree of files.
#include "delete_tree.h"

#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "file_paths.h"
#include "shell/client_files.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// Frees a file list (closing what is still open in it) when it goes.
class FileListGuard {
 public:
  FileListGuard() = default;
  FileListGuard(const FileListGuard &) = delete;
  FileListGuard &operator=(const FileListGuard &) = delete;
  ~FileListGuard() {
    if (list_ != nullptr) gClient.Shell->FreeFileList(&list_);
  }
  EFI_SHELL_FILE_INFO **Receive() { return &list_; }
  EFI_SHELL_FILE_INFO *Get() const { return list_; }

 private:
  EFI_SHELL_FILE_INFO *list_ = nullptr;
};

// The mapping part of a full name ("fs0:"), as a pool string; null when it has none.
CHAR16 *MappingOf(const CHAR16 *FullName) {
  const CHAR16 *colon = StrChr(FullName, u':');
  if (colon == nullptr) return nullptr;
  PoolPtr<CHAR16> mapping(StrDuplicate(FullName));
  if (!mapping) return nullptr;
  mapping[static_cast<UINTN>(colon - FullName) + 1] = 0;
  return mapping.Release();
}

// Opens a child found in a directory for deleting; a name without a mapping is tried with
// the parent's mapping in front. Only a plain name directly below the directory is opened:
// anything else would take the deletion outside the tree it was given.
EFI_STATUS OpenChild(EFI_SHELL_FILE_INFO *Child, const CHAR16 *ParentName) {
  constexpr UINT64 Mode = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  if (Child->FileName == nullptr || Child->FileName[0] == 0 || StrChr(Child->FileName, u'\\') != nullptr ||
      StrChr(Child->FileName, u':') != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PoolPtr<CHAR16> name;
  if (StrChr(Child->FullName, u':') == nullptr) {
    PoolPtr<CHAR16> mapping(MappingOf(ParentName));
    name.Reset(mapping ? ConcatenateText(mapping.Get(), Child->FullName, nullptr) : nullptr);
  } else {
    name.Reset(StrDuplicate(Child->FullName));
  }
  if (!name) return EFI_OUT_OF_RESOURCES;
  if (RelatePaths(name.Get(), ParentName) != PathRelation::FirstInside) return EFI_INVALID_PARAMETER;
  return gClient.Shell->OpenFileByName(name.Get(), &Child->Handle, Mode);
}

SHELL_STATUS EmptyDirectory(EFI_SHELL_FILE_INFO *Entry, BOOLEAN Quiet, const CHAR16 *CommandName) {
  FileListGuard children;
  EFI_STATUS status = gClient.Shell->FindFilesInDir(Entry->Handle, children.Receive());
  if (status == EFI_NOT_FOUND) return SHELL_SUCCESS;
  if (EFI_ERROR(status) || children.Get() == nullptr) return SHELL_DEVICE_ERROR;
  BOOLEAN empty = TRUE;
  for (EFI_SHELL_FILE_INFO &child : FileInfoList(&children.Get()->Link)) {
    if (!IsDotOrDotDot(child.FileName)) empty = FALSE;
  }
  if (empty) return SHELL_SUCCESS;
  if (!Quiet) {
    FileKit::Print(FileToken::RemoveSubtreePrompt, Entry->FullName);
    VOID *reply = nullptr;
    status = AskUser(AskYesNo, nullptr, &reply);
    PoolPtr<UINT32> answer(static_cast<UINT32 *>(reply));
    if (EFI_ERROR(status) || !answer || *answer != AnswerYes) return SHELL_ABORTED;
  }
  for (EFI_SHELL_FILE_INFO &child : FileInfoList(&children.Get()->Link)) {
    // "." is the directory itself and ".." its parent: following either would delete
    // what lies outside the tree.
    if (IsDotOrDotDot(child.FileName)) continue;
    status = OpenChild(&child, Entry->FullName);
    if (status == EFI_INVALID_PARAMETER) {
      FileKit::Print(FileToken::DeleteInvalidTarget, child.FullName);
      return SHELL_INVALID_PARAMETER;
    }
    if (EFI_ERROR(status)) return CommandStatusOf(status);
    SHELL_STATUS result = DeleteTree(&child, Quiet, CommandName);
    if (result != SHELL_SUCCESS) return result;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS DeleteTree(EFI_SHELL_FILE_INFO *Entry, BOOLEAN Quiet, const CHAR16 *CommandName) {
  if (IsDotOrDotDot(Entry->FileName)) return SHELL_SUCCESS;
  PoolPtr<EFI_FILE_INFO> info(Entry->Handle != nullptr ? ClientGetFileInfo(Entry->Handle) : nullptr);
  const EFI_FILE_INFO *known = info ? info.Get() : Entry->Info;
  if (known != nullptr && (known->Attribute & EFI_FILE_READ_ONLY) != 0) {
    FileKit::Print(FileToken::ItemReadOnly, CommandName, Entry->FullName);
    return SHELL_ACCESS_DENIED;
  }
  if (known != nullptr && (known->Attribute & EFI_FILE_DIRECTORY) != 0) {
    SHELL_STATUS status = EmptyDirectory(Entry, Quiet, CommandName);
    if (status != SHELL_SUCCESS) return status;
  }
  if (!Quiet) FileKit::Print(FileToken::Deleting, Entry->FullName);
  // Delete closes the handle whatever it reports. A warning means the file is still
  // there, so only EFI_SUCCESS counts as deleted.
  EFI_STATUS status = gClient.Shell->DeleteFile(Entry->Handle);
  Entry->Handle = nullptr;
  if (status != EFI_SUCCESS) {
    FileKit::Print(FileToken::DeleteError, status);
    return SHELL_ACCESS_DENIED;
  }
  if (!Quiet) FileKit::Print(FileToken::DeleteSuccessful);
  return SHELL_SUCCESS;
}
