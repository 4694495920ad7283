// rm: deletes files and directories with their contents. The root of a mapping, the
// current directory and any directory above it are refused.
#include "base/list.h"
#include "base/string.h"
#include "delete_tree.h"
#include "efi/protocol/file.h"
#include "file_commands.h"
#include "file_paths.h"
#include "shell/client_library.h"
#include "shell/hii_print.h"

namespace {

constexpr const CHAR16 *CommandName = u"rm";

const ArgSpec RmFlags[] = {{u"-q", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// A mapping's root: nothing but "\" (or nothing) after the ':'.
BOOLEAN IsMappingRoot(const CHAR16 *FullName) {
  const CHAR16 *colon = StrChr(FullName, u':');
  return colon != nullptr && StrLen(colon) < 3;
}

// The current directory is the entry or lies below it.
BOOLEAN HoldsCurrentDirectory(const CHAR16 *FullName) {
  const CHAR16 *cwd = ClientGetCurDir(nullptr);
  if (cwd == nullptr) return FALSE;
  PathRelation relation = RelatePaths(cwd, FullName);
  return relation == PathRelation::Same || relation == PathRelation::FirstInside;
}

SHELL_STATUS DeleteEntries(EFI_SHELL_FILE_INFO *List, BOOLEAN Quiet) {
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&List->Link)) {
    if (IsDotOrDotDot(entry.FileName)) continue;
    if (ClientBreakRequested()) return SHELL_ABORTED;
    if (EFI_ERROR(entry.Status)) {
      FileKit::Print(FileToken::DeleteOpenError, entry.Status);
      return SHELL_ACCESS_DENIED;
    }
    if (IsMappingRoot(entry.FullName) || HoldsCurrentDirectory(entry.FullName)) {
      FileKit::Print(FileToken::DeleteInvalidTarget, entry.FullName);
      return SHELL_INVALID_PARAMETER;
    }
    // A later success does not hide an earlier failure.
    SHELL_STATUS status = DeleteTree(&entry, Quiet, CommandName);
    if (result == SHELL_SUCCESS) result = status;
  }
  return result;
}

}  // namespace

SHELL_STATUS EFIAPI RmCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!FileKit::Start({CommandName, RmFlags}, args, &status)) return status;
  if (args.Count() == 0) {
    FileKit::Print(FileToken::TooFewArguments, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  // Every name must match something before anything is deleted.
  EFI_SHELL_FILE_INFO *list = nullptr;
  for (UINTN position = 1; position <= args.Count(); ++position) {
    const CHAR16 *name = args.At(position);
    if (EFI_ERROR(OpenMatchedFiles(name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &list))) {
      FileKit::Print(FileToken::FileNotFound, CommandName, name);
      if (list != nullptr) CloseMatchedFiles(&list);
      return SHELL_NOT_FOUND;
    }
  }
  status = DeleteEntries(list, args.Has(u"-q"));
  CloseMatchedFiles(&list);
  return status;
}
