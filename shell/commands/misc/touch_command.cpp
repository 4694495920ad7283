// touch: sets the modification and last-access times of files to now.
#include "base/globals.h"
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "misc_command.h"
#include "shell/client_library.h"

namespace {

const ArgSpec TouchFlags[] = {{u"-r", ArgSwitch}, {nullptr, ArgTableEnd}};

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

BOOLEAN IsDotEntry(const CHAR16 *Name) { return StrCmp(Name, u".") == 0 || StrCmp(Name, u"..") == 0; }

EFI_STATUS TouchOneFile(const CHAR16 *FileName, SHELL_FILE_HANDLE Handle, BOOLEAN Recursive);

// Touches every entry of a directory but "." and "..". An entry that is read-only (or
// will not open for writing) is reported and passed over, so the rest of the tree is
// still touched; any other failure ends the walk.
EFI_STATUS TouchDirectoryEntries(SHELL_FILE_HANDLE Directory) {
  EFI_SHELL_FILE_INFO *entries = nullptr;
  if (EFI_ERROR(gClient.Shell->FindFilesInDir(Directory, &entries))) return EFI_INVALID_PARAMETER;
  if (entries == nullptr) return EFI_SUCCESS;
  EFI_STATUS result = EFI_SUCCESS;
  for (EFI_SHELL_FILE_INFO &entry : FileInfoList(&entries->Link)) {
    if (IsDotEntry(entry.FileName)) continue;
    SHELL_FILE_HANDLE handle = nullptr;
    EFI_STATUS status = gClient.Shell->OpenFileByName(entry.FullName, &handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE);
    if (EFI_ERROR(status)) {
      MiscKit::Print(MiscToken::CannotOpenFile, u"touch", entry.FullName);
      status = EFI_ACCESS_DENIED;
    } else {
      status = TouchOneFile(entry.FullName, handle, TRUE);
      gClient.Shell->CloseFile(handle);
    }
    if (status == EFI_ACCESS_DENIED) continue;
    if (EFI_ERROR(status)) {
      result = status;
      break;
    }
  }
  gClient.Shell->FreeFileList(&entries);
  return result;
}

EFI_STATUS TouchOneFile(const CHAR16 *FileName, SHELL_FILE_HANDLE Handle, BOOLEAN Recursive) {
  PoolPtr<EFI_FILE_INFO> info(gClient.Shell->GetFileInfo(Handle));
  if (!info) {
    MiscKit::Print(MiscToken::CannotOpenFile, u"touch", FileName);
    return EFI_DEVICE_ERROR;
  }
  if ((info->Attribute & EFI_FILE_READ_ONLY) != 0) {
    MiscKit::Print(MiscToken::CannotOpenFile, u"touch", FileName);
    return EFI_ACCESS_DENIED;
  }
  EFI_STATUS status = gRT->GetTime(&info->ModificationTime, nullptr);
  if (EFI_ERROR(status)) {
    MiscKit::Print(MiscToken::StatusMessage, u"gRT->GetTime", status);
    return status;
  }
  info->LastAccessTime = info->ModificationTime;
  status = gClient.Shell->SetFileInfo(Handle, info.Get());
  if (EFI_ERROR(status)) {
    MiscKit::Print(MiscToken::CannotOpenFile, u"touch", FileName);
    return status;
  }
  if (Recursive && (info->Attribute & EFI_FILE_DIRECTORY) != 0) return TouchDirectoryEntries(Handle);
  return EFI_SUCCESS;
}

// Touches every file of one match; stops at a break request.
SHELL_STATUS TouchMatches(EFI_SHELL_FILE_INFO *Matches, BOOLEAN Recursive) {
  SHELL_STATUS result = SHELL_SUCCESS;
  for (EFI_SHELL_FILE_INFO &file : FileInfoList(&Matches->Link)) {
    if (ClientBreakRequested()) return SHELL_ABORTED;
    EFI_STATUS status = EFI_ERROR(file.Status) || file.Handle == nullptr
                            ? EFI_NOT_FOUND
                            : TouchOneFile(file.FullName, file.Handle, Recursive);
    // A read-only file has been reported and does not make the command fail.
    if (EFI_ERROR(status) && status != EFI_ACCESS_DENIED) {
      MiscKit::Print(MiscToken::CannotOpenFile, u"touch", file.FileName);
      result = SHELL_NOT_FOUND;
    }
  }
  return result;
}

}  // namespace

SHELL_STATUS EFIAPI TouchCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"touch", TouchFlags}, args, &status)) return status;
  if (args.Count() == 0) {
    MiscKit::Print(MiscToken::TooFewArguments, u"touch");
    return SHELL_INVALID_PARAMETER;
  }
  BOOLEAN recursive = args.Has(u"-r");
  for (UINTN i = 1; i <= args.Count(); ++i) {
    const CHAR16 *pattern = args.At(i);
    EFI_SHELL_FILE_INFO *matches = nullptr;
    if (EFI_ERROR(OpenMatchedFiles(pattern, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, &matches))) {
      if (matches != nullptr) CloseMatchedFiles(&matches);
      MiscKit::Print(MiscToken::InvalidArgument, u"touch", pattern);
      return SHELL_NOT_FOUND;
    }
    if (matches == nullptr || IsListEmpty(&matches->Link)) {
      MiscKit::Print(MiscToken::FileNotFound, u"touch", pattern);
      if (matches != nullptr) CloseMatchedFiles(&matches);
      continue;
    }
    // Once a file has failed, the later arguments are opened but not touched.
    if (status == SHELL_SUCCESS) {
      SHELL_STATUS touched = TouchMatches(matches, recursive);
      if (touched != SHELL_SUCCESS) status = touched;
    }
    CloseMatchedFiles(&matches);
    if (status == SHELL_ABORTED) break;
  }
  return status;
}
