// File protocol members behind a check for a missing handle.
#include "support/file.h"

namespace {

// A plain cast without a check, so each caller tests the handle before using it.
EFI_FILE_PROTOCOL *AsFile(SHELL_FILE_HANDLE Handle) { return static_cast<EFI_FILE_PROTOCOL *>(Handle); }

}  // namespace

EFI_STATUS EFIAPI FlushFile(SHELL_FILE_HANDLE FileHandle) {
  if (!FileHandle) return EFI_INVALID_PARAMETER;
  return AsFile(FileHandle)->Flush(AsFile(FileHandle));
}

EFI_STATUS EFIAPI GetFilePosition(SHELL_FILE_HANDLE FileHandle, UINT64 *Position) {
  if (!FileHandle || !Position) return EFI_INVALID_PARAMETER;
  return AsFile(FileHandle)->GetPosition(AsFile(FileHandle), Position);
}

EFI_STATUS EFIAPI SetFilePosition(SHELL_FILE_HANDLE FileHandle, UINT64 Position) {
  if (!FileHandle) return EFI_INVALID_PARAMETER;
  return AsFile(FileHandle)->SetPosition(AsFile(FileHandle), Position);
}

EFI_STATUS EFIAPI DeleteFile(SHELL_FILE_HANDLE FileHandle) {
  if (!FileHandle) return EFI_INVALID_PARAMETER;
  // In UEFI, Delete also closes the handle, even when the file could not be deleted, so it must
  // not be used or closed afterwards.
  return AsFile(FileHandle)->Delete(AsFile(FileHandle));
}

EFI_STATUS EFIAPI CloseFileChecked(SHELL_FILE_HANDLE FileHandle) {
  if (!FileHandle) return EFI_INVALID_PARAMETER;
  // The handle is no longer valid after this call.
  return AsFile(FileHandle)->Close(AsFile(FileHandle));
}

EFI_STATUS EFIAPI WriteFile(SHELL_FILE_HANDLE FileHandle, UINTN *BufferSize, const VOID *Buffer) {
  if (!FileHandle) return EFI_INVALID_PARAMETER;
  // Only the handle is checked here; BufferSize goes straight to the protocol, which updates it to
  // the bytes written.
  return AsFile(FileHandle)->Write(AsFile(FileHandle), BufferSize, Buffer);
}

EFI_STATUS EFIAPI ReadFile(SHELL_FILE_HANDLE FileHandle, UINTN *ReadSize, VOID *Buffer) {
  if (!FileHandle) return EFI_INVALID_PARAMETER;
  // ReadSize goes in as the buffer's capacity and comes back as the bytes read;
  // ReadNextDirectoryEntry relies on 0 at the end.
  return AsFile(FileHandle)->Read(AsFile(FileHandle), ReadSize, Buffer);
}

EFI_STATUS EFIAPI SetFileInfo(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO *FileInfo) {
  if (!FileHandle || !FileInfo) return EFI_INVALID_PARAMETER;
  // The size is taken from the record itself, so the caller must set FileInfo->Size to cover the
  // name too.
  return AsFile(FileHandle)->SetInfo(AsFile(FileHandle), &gEfiFileInfoGuid, FileInfo->Size, FileInfo);
}
