// The 8-bit wrapper: any file seen as 8-bit text by UCS-2 callers.
#include "base/container_of.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "shell/console_files.h"

namespace {

// Lets code that reads and writes UCS-2 text work on a file that holds one byte per character.
// WrapAsciiFile builds a record whose first member is a complete file protocol, and each of its
// functions steps back from the This pointer to that record to reach the inner file. Read widens
// bytes and write narrows characters, while the other members hand the call on unchanged. Closing
// or deleting the wrapper does the same to the inner file and frees the record, so neither may be
// used afterwards.
struct AsciiFileWrapper {
  EFI_FILE_PROTOCOL File;
  BOOLEAN Unicode;  // FALSE: the inner file holds 8-bit text
  EFI_FILE_PROTOCOL *Inner;
};

// Valid only for a pointer to the File member of an AsciiFileWrapper, since the step back to the
// record is not checked.
EFI_FILE_PROTOCOL *InnerOf(EFI_FILE_PROTOCOL *This) { return ContainerOf(This, &AsciiFileWrapper::File)->Inner; }

EFI_STATUS EFIAPI WrapperOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle, const CHAR16 *FileName,
                              UINT64 OpenMode, UINT64 Attributes) {
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  // The inner file gets its own pointer as This, because its functions find their own data from
  // it.
  return inner->Open(inner, NewHandle, FileName, OpenMode, Attributes);
}

EFI_STATUS EFIAPI WrapperClose(EFI_FILE_PROTOCOL *This) {
  AsciiFileWrapper *wrapper = ContainerOf(This, &AsciiFileWrapper::File);
  EFI_STATUS status = wrapper->Inner->Close(wrapper->Inner);
  // The record goes whatever the inner close returned, so This is dead even when an error comes
  // back.
  FreePool(wrapper);
  return status;
}

EFI_STATUS EFIAPI WrapperDelete(EFI_FILE_PROTOCOL *This) {
  AsciiFileWrapper *wrapper = ContainerOf(This, &AsciiFileWrapper::File);
  EFI_STATUS status = wrapper->Inner->Delete(wrapper->Inner);
  FreePool(wrapper);
  return status;
}

// Reads BufferSize / 2 bytes and widens them; a NUL byte among them is refused.
EFI_STATUS EFIAPI WrapperRead(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) return EFI_INVALID_PARAMETER;
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  // One file byte fills two buffer bytes: a buffer of 10 bytes asks for 5, and so does one of 11.
  UINTN bytes = *BufferSize / 2;
  PoolPtr<UINT8> narrow(static_cast<UINT8 *>(AllocateZeroPool(bytes + 1)));
  if (!narrow) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = inner->Read(inner, &bytes, narrow.Get());
  // On a failed read the caller's size and buffer are still untouched, as the count was kept in a
  // local.
  if (EFI_ERROR(status)) return status;
  CHAR16 *wide = static_cast<CHAR16 *>(Buffer);
  UINTN length = 0;
  while (length < bytes && narrow[length] != 0) {
    wide[length] = narrow[length];
    ++length;
  }
  // Zeroes whatever the text did not fill. With a 10-byte buffer and 3 bytes read, 6 bytes hold
  // text, 4 are cleared and the size becomes 6. If the second of those 3 bytes is NUL, only 2
  // bytes hold text, yet the size is still 6, because it tells how far the file moved.
  ZeroMem(reinterpret_cast<UINT8 *>(Buffer) + length * sizeof(CHAR16), *BufferSize - length * sizeof(CHAR16));
  *BufferSize = bytes * 2;
  return length < bytes ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

// Writes the UCS-2 text of BufferSize bytes (up to a NUL within them) as 8-bit text.
EFI_STATUS EFIAPI WrapperWrite(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer) {
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) return EFI_INVALID_PARAMETER;
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  const CHAR16 *text = static_cast<const CHAR16 *>(Buffer);
  UINTN count = *BufferSize / sizeof(CHAR16);
  UINTN length = 0;
  while (length < count && text[length] != 0) ++length;
  // Empty text, or text that starts with a NUL, succeeds without reaching the inner file.
  if (length == 0) return EFI_SUCCESS;
  PoolPtr<CHAR8> narrow(static_cast<CHAR8 *>(AllocateZeroPool(length + 1)));
  if (!narrow) return EFI_OUT_OF_RESOURCES;
  // Only the low byte of each character is kept, so 0x0041 becomes 0x41 and 0x20AC becomes 0xAC.
  for (UINTN i = 0; i < length; ++i) narrow[i] = static_cast<CHAR8>(text[i]);
  UINTN size = length;
  return inner->Write(inner, &size, narrow.Get());
}

EFI_STATUS EFIAPI WrapperGetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  // Positions are in bytes of the inner file: filling a 10-byte buffer moves this by 5, not 10.
  return inner->GetPosition(inner, Position);
}
EFI_STATUS EFIAPI WrapperSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  return inner->SetPosition(inner, Position);
}
EFI_STATUS EFIAPI WrapperGetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *Type, UINTN *Size, VOID *Buffer) {
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  return inner->GetInfo(inner, Type, Size, Buffer);
}
EFI_STATUS EFIAPI WrapperSetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *Type, UINTN Size, const VOID *Buffer) {
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  return inner->SetInfo(inner, Type, Size, Buffer);
}
EFI_STATUS EFIAPI WrapperFlush(EFI_FILE_PROTOCOL *This) {
  EFI_FILE_PROTOCOL *inner = InnerOf(This);
  return inner->Flush(inner);
}

}  // namespace

EFI_FILE_PROTOCOL *WrapAsciiFile(EFI_FILE_PROTOCOL *Inner) {
  // On a null result nothing was taken over, and Inner still belongs to the caller.
  if (Inner == nullptr) return nullptr;
  AsciiFileWrapper *wrapper = AllocateZeroPoolOf<AsciiFileWrapper>();
  if (wrapper == nullptr) return nullptr;
  // The wrapper has no asynchronous members, so it never claims a later revision.
  wrapper->File.Revision = Inner->Revision < EFI_FILE_PROTOCOL_REVISION ? Inner->Revision : EFI_FILE_PROTOCOL_REVISION;
  wrapper->File.Open = WrapperOpen;
  wrapper->File.Close = WrapperClose;
  wrapper->File.Delete = WrapperDelete;
  wrapper->File.Read = WrapperRead;
  wrapper->File.Write = WrapperWrite;
  wrapper->File.GetPosition = WrapperGetPosition;
  wrapper->File.SetPosition = WrapperSetPosition;
  wrapper->File.GetInfo = WrapperGetInfo;
  wrapper->File.SetInfo = WrapperSetInfo;
  wrapper->File.Flush = WrapperFlush;
  wrapper->Unicode = FALSE;
  wrapper->Inner = Inner;
  return &wrapper->File;
}
