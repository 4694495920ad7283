// Thin wrappers over the File protocol that refuse a missing handle, and readers of a
// file's information record and of directory entries. The signatures are those of the
// Shell protocol's file members, so the shell can put these in its instance as they are.
#pragma once
#include "efi/file_info.h"
#include "efi/protocol/file.h"
#include "efi/shell_types.h"

// The room one directory entry needs: the fixed part of EFI_FILE_INFO and the longest
// name (260 characters and the NUL).
#define DIRECTORY_ENTRY_SIZE 602
static_assert(DIRECTORY_ENTRY_SIZE == SIZE_OF_EFI_FILE_INFO + 261 * sizeof(CHAR16));

// Each returns EFI_INVALID_PARAMETER for a NULL handle (or a NULL required pointer),
// otherwise what the File protocol member returns.
EFI_STATUS EFIAPI FlushFile(SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI GetFilePosition(SHELL_FILE_HANDLE FileHandle, UINT64 *Position);
EFI_STATUS EFIAPI SetFilePosition(SHELL_FILE_HANDLE FileHandle, UINT64 Position);
// Delete closes the handle, also when it fails.
EFI_STATUS EFIAPI DeleteFile(SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI CloseFileChecked(SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI WriteFile(SHELL_FILE_HANDLE FileHandle, UINTN *BufferSize, const VOID *Buffer);
EFI_STATUS EFIAPI ReadFile(SHELL_FILE_HANDLE FileHandle, UINTN *ReadSize, VOID *Buffer);
EFI_STATUS EFIAPI SetFileInfo(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO *FileInfo);

// A new zeroed pool copy of the file's information record, or NULL.
EFI_FILE_INFO *EFIAPI GetFileInfo(SHELL_FILE_HANDLE FileHandle);
// EFI_DEVICE_ERROR when the information record cannot be read.
EFI_STATUS EFIAPI GetFileSize(SHELL_FILE_HANDLE FileHandle, UINT64 *Size);

// Reads the next entry of a directory into Buffer (DIRECTORY_ENTRY_SIZE bytes, from the
// pool). At the end the buffer is freed and *NoFile set TRUE; the caller must not use it
// again. A read error is returned as it is.
EFI_STATUS ReadNextDirectoryEntry(SHELL_FILE_HANDLE DirectoryHandle, EFI_FILE_INFO *Buffer, BOOLEAN *NoFile);

// EFI_SUCCESS for a directory, EFI_NOT_FOUND for a file, EFI_INVALID_PARAMETER when the
// handle is NULL or its information cannot be read.
EFI_STATUS CheckDirectoryHandle(SHELL_FILE_HANDLE DirectoryHandle);
