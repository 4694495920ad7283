// Device paths for new and changed options: from a file, or from a handle.
#include "base/globals.h"
#include "base/guards.h"
#include "base/list.h"
#include "base/pool.h"
#include "bcfg_command.h"
#include "efi/protocol/file.h"
#include "efi/protocol/loaded_image.h"
#include "shell/client_library.h"
#include "shell/handle_info.h"
#include "support/device_path.h"

namespace {

using FileInfoList = ListView<EFI_SHELL_FILE_INFO, &EFI_SHELL_FILE_INFO::Link>;

// The path from its first hard-drive node on (pool), or null.
EFI_DEVICE_PATH_PROTOCOL *PartitionRelativePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // For a path of PCI, SATA, hard-drive and file nodes, the copy begins at the hard-drive node and
  // runs to the end node, so it no longer says where the disk is attached.
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_HARDDRIVE_DP) return DuplicateDevicePath(node);
  }
  return nullptr;
}

// Closes the matched files however the caller leaves.
class MatchedFiles {
 public:
  ~MatchedFiles() { CloseMatchedFiles(&list_); }
  EFI_SHELL_FILE_INFO **Receive() { return &list_; }
  EFI_SHELL_FILE_INFO *Get() const { return list_; }

 private:
  EFI_SHELL_FILE_INFO *list_ = nullptr;
};

}  // namespace

SHELL_STATUS PathFromFile(const CHAR16 *FileName, BOOLEAN FromPartition, EFI_DEVICE_PATH_PROTOCOL **Path) {
  *Path = nullptr;
  // The entries found below belong to this guard, so first and its FullName may be used only while
  // files is in scope.
  MatchedFiles files;
  if (EFI_ERROR(OpenMatchedFiles(FileName, EFI_FILE_MODE_READ, files.Receive())) || files.Get() == nullptr) {
    BcfgKit::Print(BcfgToken::CannotOpenFile, BcfgName, FileName);
    return SHELL_INVALID_PARAMETER;
  }
  FileInfoList list(&files.Get()->Link);
  EFI_SHELL_FILE_INFO *first = nullptr;
  UINTN count = 0;
  // The whole list is counted, although only the first entry is kept, to tell a single match from
  // several.
  for (EFI_SHELL_FILE_INFO &entry : list) {
    if (count++ == 0) first = &entry;
  }
  if (count == 0) {
    BcfgKit::Print(BcfgToken::CannotOpenFile, BcfgName, FileName);
    return SHELL_INVALID_PARAMETER;
  }
  if (count > 1) {
    BcfgKit::Print(BcfgToken::MultipleFiles, BcfgName, FileName);
    return SHELL_INVALID_PARAMETER;
  }
  // The search can succeed while opening the matched file failed, so the entry's own status is
  // checked separately.
  if (EFI_ERROR(first->Status)) {
    BcfgKit::Print(BcfgToken::FileDidNotOpen, BcfgName, FileName);
    return SHELL_INVALID_PARAMETER;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(gClient.Shell->GetDevicePathFromFilePath(first->FullName));
  if (!path) {
    BcfgKit::Print(BcfgToken::FileHasNoPath, BcfgName, first->FullName);
    return SHELL_UNSUPPORTED;
  }
  if (FromPartition) {
    // The argument is evaluated before Reset runs, so the full path is still there to be copied. A
    // path without a hard-drive node leaves null, and the command then ends without a message from
    // here.
    path.Reset(PartitionRelativePath(path.Get()));
    if (!path) return SHELL_INVALID_PARAMETER;
  }
  *Path = path.Release();
  return SHELL_SUCCESS;
}

EFI_HANDLE HandleOfIndex(UINT64 Index) {
  EFI_HANDLE handle = HandleFromIndex(Index);
  if (handle == nullptr) BcfgKit::Print(BcfgToken::InvalidArgument, BcfgName, u"Handle Number");
  return handle;
}

// Asks about drivers, then parents, then children, and stops at the first query that succeeds with
// a nonzero count. The null last argument means that only the count is wanted. The count is
// cleared between queries so that a value left by one cannot pass for the answer of the next.
BOOLEAN IsControllerHandle(EFI_HANDLE Handle) {
  UINTN count = 0;
  if (SelectHandlesByMask(nullptr, Handle, Rel::BindingDriver | Rel::ManagingDriver, &count, nullptr) == EFI_SUCCESS &&
      count != 0)
    return TRUE;
  count = 0;
  if (SelectHandlesByMask(nullptr, Handle, Rel::Device | Rel::Parent, &count, nullptr) == EFI_SUCCESS && count != 0)
    return TRUE;
  count = 0;
  return ListControllerChildren(Handle, &count, nullptr) == EFI_SUCCESS && count != 0;
}

EFI_DEVICE_PATH_PROTOCOL *LoadedImagePath(EFI_HANDLE Handle) {
  VOID *interface = nullptr;
  if (gBS->HandleProtocol(Handle, &gEfiLoadedImageProtocolGuid, &interface) != EFI_SUCCESS || interface == nullptr)
    return nullptr;
  auto *image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface);
  EFI_DEVICE_PATH_PROTOCOL *device = GetHandleDevicePath(image->DeviceHandle);
  // FilePath starts below the device, so neither half locates the image alone. Both halves still
  // belong to their owners; only the appended result is the caller's to free.
  if (device == nullptr || image->FilePath == nullptr) return nullptr;
  return AppendDevicePath(device, image->FilePath);
}
