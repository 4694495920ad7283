// File handles through the file operations the client library bound.
#include "shell/client_files.h"
#include "shell/client_library.h"

// Passes file calls to the operations bound in gClient.FileOps, which are either the Shell
// protocol's or the plain File protocol ones, so callers need not know which kind of handle they
// hold. BindClientLibrary has to succeed first; an operation that is not bound gives
// EFI_UNSUPPORTED, or null for file information. Closing and deleting take the address of the
// handle so that they can clear it.
EFI_FILE_INFO *ClientGetFileInfo(SHELL_FILE_HANDLE Handle) {
  return gClient.FileOps.GetInfo != nullptr ? gClient.FileOps.GetInfo(Handle) : nullptr;
}

EFI_STATUS ClientSetFileInfo(SHELL_FILE_HANDLE Handle, const EFI_FILE_INFO *Info) {
  return gClient.FileOps.SetInfo != nullptr ? gClient.FileOps.SetInfo(Handle, Info) : EFI_UNSUPPORTED;
}

// *Size is in bytes and works both ways: the room in Buffer going in, the amount read coming out.
EFI_STATUS ClientReadFile(SHELL_FILE_HANDLE Handle, UINTN *Size, VOID *Buffer) {
  return gClient.FileOps.Read != nullptr ? gClient.FileOps.Read(Handle, Size, Buffer) : EFI_UNSUPPORTED;
}

EFI_STATUS ClientWriteFile(SHELL_FILE_HANDLE Handle, UINTN *Size, const VOID *Buffer) {
  return gClient.FileOps.Write != nullptr ? gClient.FileOps.Write(Handle, Size, Buffer) : EFI_UNSUPPORTED;
}

EFI_STATUS ClientCloseFile(SHELL_FILE_HANDLE *Handle) {
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;
  if (gClient.FileOps.Close == nullptr) return EFI_UNSUPPORTED;
  // The handle is cleared even when closing reports an error, so it cannot be used or closed
  // again. It survives only the early returns above.
  EFI_STATUS status = gClient.FileOps.Close(*Handle);
  *Handle = nullptr;
  return status;
}

EFI_STATUS ClientDeleteFile(SHELL_FILE_HANDLE *Handle) {
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;
  if (gClient.FileOps.Delete == nullptr) return EFI_UNSUPPORTED;
  // Delete closes the handle whatever its result.
  EFI_STATUS status = gClient.FileOps.Delete(*Handle);
  *Handle = nullptr;
  return status;
}

EFI_STATUS ClientGetFilePosition(SHELL_FILE_HANDLE Handle, UINT64 *Position) {
  return gClient.FileOps.GetPosition != nullptr ? gClient.FileOps.GetPosition(Handle, Position) : EFI_UNSUPPORTED;
}

EFI_STATUS ClientSetFilePosition(SHELL_FILE_HANDLE Handle, UINT64 Position) {
  return gClient.FileOps.SetPosition != nullptr ? gClient.FileOps.SetPosition(Handle, Position) : EFI_UNSUPPORTED;
}

EFI_STATUS ClientGetFileSize(SHELL_FILE_HANDLE Handle, UINT64 *Size) {
  return gClient.FileOps.GetSize != nullptr ? gClient.FileOps.GetSize(Handle, Size) : EFI_UNSUPPORTED;
}

// A failed query counts as not at the end, so a loop that waits for TRUE must also stop on read
// errors. An empty file is at its end at once, with 0 == 0.
BOOLEAN IsAtEndOfFile(SHELL_FILE_HANDLE Handle) {
  UINT64 position = 0;
  UINT64 size = 0;
  if (EFI_ERROR(ClientGetFilePosition(Handle, &position)) || EFI_ERROR(ClientGetFileSize(Handle, &size))) {
    return FALSE;
  }
  return position == size;
}
