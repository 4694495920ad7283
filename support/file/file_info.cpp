// Reading a file's information record.
#include "base/guards.h"
#include "support/file.h"

EFI_FILE_INFO *EFIAPI GetFileInfo(SHELL_FILE_HANDLE FileHandle) {
  if (!FileHandle) return nullptr;
  auto *file = static_cast<EFI_FILE_PROTOCOL *>(FileHandle);
  UINTN size = 0;
  // A call with size 0 is expected to fail with this status and report the needed size; any other
  // result ends the attempt.
  if (file->GetInfo(file, &gEfiFileInfoGuid, &size, nullptr) != EFI_BUFFER_TOO_SMALL) return nullptr;
  PoolPtr<EFI_FILE_INFO> info(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(size)));
  if (!info) return nullptr;
  if (file->GetInfo(file, &gEfiFileInfoGuid, &size, info.Get()) != EFI_SUCCESS) return nullptr;
  // Ownership passes to the caller, who must free the record; on the failing path above the guard
  // frees it.
  return info.Release();
}

EFI_STATUS EFIAPI GetFileSize(SHELL_FILE_HANDLE FileHandle, UINT64 *Size) {
  if (!FileHandle || !Size) return EFI_INVALID_PARAMETER;
  PoolPtr<EFI_FILE_INFO> info(GetFileInfo(FileHandle));
  // GetFileInfo returns only null on failure, so its cause cannot be passed on.
  if (!info) return EFI_DEVICE_ERROR;
  *Size = info->FileSize;
  return EFI_SUCCESS;
}

EFI_STATUS CheckDirectoryHandle(SHELL_FILE_HANDLE DirectoryHandle) {
  if (!DirectoryHandle) return EFI_INVALID_PARAMETER;
  PoolPtr<EFI_FILE_INFO> info(GetFileInfo(DirectoryHandle));
  if (!info) return EFI_INVALID_PARAMETER;
  // A handle that works but is no directory gives EFI_NOT_FOUND, distinct from the invalid ones.
  return (info->Attribute & EFI_FILE_DIRECTORY) ? EFI_SUCCESS : EFI_NOT_FOUND;
}
