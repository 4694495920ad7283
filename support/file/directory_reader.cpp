// Walking a directory one entry at a time.
#include "base/pool.h"
#include "support/file.h"

EFI_STATUS ReadNextDirectoryEntry(SHELL_FILE_HANDLE DirectoryHandle, EFI_FILE_INFO *Buffer, BOOLEAN *NoFile) {
  if (!DirectoryHandle || !Buffer || !NoFile) return EFI_INVALID_PARAMETER;
  UINTN size = DIRECTORY_ENTRY_SIZE;
  EFI_STATUS status = ReadFile(DirectoryHandle, &size, Buffer);
  if (EFI_ERROR(status)) return status;
  *NoFile = size == 0 ? TRUE : FALSE;
  // The end of the directory is a successful read of size 0. Buffer is then freed here and must
  // not be used again; on errors it stays with the caller.
  if (*NoFile) FreePool(Buffer);
  return EFI_SUCCESS;
}
