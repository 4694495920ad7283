// The environment-variable file: a shell file handle that reads and appends to one
// variable (the ">v" names and the variable redirections).
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/environment_store.h"
#include "shell/shell_protocol.h"

namespace {

// Presents one shell variable through the EFI file protocol, so that code writing to a file handle
// can fill a variable instead. CreateEnvVarFile builds the handle and picks the write function by
// the variable's volatility at that moment. Reads go straight to firmware, writes append to the
// stored value and update both cache and firmware, and closing trims the final line ending.
// Firmware holds the value without a NUL, while the cache is given one with it. Close and Delete
// free the handle, so it must not be used after either succeeds.
constexpr UINT32 VolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 NonVolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_NON_VOLATILE;

// The record is the file protocol followed by the variable's name.
CHAR16 *NameOf(EFI_FILE_PROTOCOL *This) {
  // The name starts directly behind the protocol structure, which is why only records made by
  // CreateEnvVarFile may be passed here.
  return reinterpret_cast<CHAR16 *>(reinterpret_cast<UINT8 *>(This) + sizeof(EFI_FILE_PROTOCOL));
}

EFI_STATUS EFIAPI EnvFileOpen(EFI_FILE_PROTOCOL *, EFI_FILE_PROTOCOL **, const CHAR16 *, UINT64, UINT64) {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI EnvFileUnsupportedPosition(EFI_FILE_PROTOCOL *, UINT64 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI EnvFileUnsupportedSetPosition(EFI_FILE_PROTOCOL *, UINT64) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI EnvFileUnsupportedGetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN *, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI EnvFileUnsupportedSetInfo(EFI_FILE_PROTOCOL *, const EFI_GUID *, UINTN, const VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI EnvFileFlush(EFI_FILE_PROTOCOL *) { return EFI_SUCCESS; }

// There is no position: every read gives the whole value.
EFI_STATUS EFIAPI EnvFileRead(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer) {
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  // A short buffer gives EFI_BUFFER_TOO_SMALL with the needed size in *BufferSize, as file callers
  // expect.
  return gRT->GetVariable(NameOf(This), &gShellVariableGuid, nullptr, BufferSize, Buffer);
}

// Appends by reading the old value, joining the new bytes and writing the whole again. With 6
// bytes stored and 4 written, total is 10 and the buffer is 12 bytes, the last two being the
// zeroed NUL.
EFI_STATUS AppendToVariable(EFI_FILE_PROTOCOL *This, UINTN BufferSize, const VOID *Data, UINT32 Attributes) {
  const CHAR16 *name = NameOf(This);
  UINTN existing = 0;
  EFI_STATUS status = gRT->GetVariable(name, &gShellVariableGuid, nullptr, &existing, nullptr);
  // A variable that does not exist yet counts as empty, so the first write creates it.
  if (status == EFI_NOT_FOUND) {
    existing = 0;
  } else if (status != EFI_BUFFER_TOO_SMALL) {
    return status;
  }
  UINTN total = existing + BufferSize;
  PoolPtr<UINT8> value(static_cast<UINT8 *>(AllocateZeroPool(total + sizeof(CHAR16))));
  if (!value) return EFI_OUT_OF_RESOURCES;
  if (existing != 0) {
    status = gRT->GetVariable(name, &gShellVariableGuid, nullptr, &existing, value.Get());
    if (EFI_ERROR(status)) return status;
  }
  CopyMem(value.Get() + existing, Data, BufferSize);
  // The cache is set first, with the NUL counted; firmware then gets the same bytes without it. If
  // firmware refuses, the entry is removed so that the cache does not show a value that was never
  // stored.
  status = SetEnvCacheEntry(name, value.Get(), total + sizeof(CHAR16), Attributes);
  if (EFI_ERROR(status)) return status;
  status = gRT->SetVariable(name, &gShellVariableGuid, Attributes, total, value.Get());
  if (EFI_ERROR(status)) RemoveEnvCacheEntry(name);
  return status;
}

EFI_STATUS EFIAPI EnvFileWriteVolatile(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer) {
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) return EFI_INVALID_PARAMETER;
  return AppendToVariable(This, *BufferSize, Buffer, VolatileAttributes);
}

EFI_STATUS EFIAPI EnvFileWriteNonVolatile(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, const VOID *Buffer) {
  if (BufferSize == nullptr || (Buffer == nullptr && *BufferSize != 0)) return EFI_INVALID_PARAMETER;
  return AppendToVariable(This, *BufferSize, Buffer, NonVolatileAttributes);
}

EFI_STATUS EFIAPI EnvFileDelete(EFI_FILE_PROTOCOL *This) {
  // The name lies inside the record, so the record can be freed only after both removals.
  const CHAR16 *name = NameOf(This);
  gRT->SetVariable(name, &gShellVariableGuid, 0, 0, nullptr);
  RemoveEnvCacheEntry(name);
  FreePool(This);
  return EFI_SUCCESS;
}

// Drops one trailing CR LF (what a command's last line leaves behind) and writes the value
// back; the record is freed unless the volatility test fails.
EFI_STATUS EFIAPI EnvFileClose(EFI_FILE_PROTOCOL *This) {
  const CHAR16 *name = NameOf(This);
  BOOLEAN isVolatile = TRUE;
  EFI_STATUS status = IsVolatileVariable(name, &isVolatile);
  if (EFI_ERROR(status)) return status;

  // Takes ownership only after the volatility test, so a failure there leaves the handle usable.
  // From here every return frees the record, and name stays valid until then.
  PoolPtr<EFI_FILE_PROTOCOL> record(This);
  UINTN size = 0;
  status = gRT->GetVariable(name, &gShellVariableGuid, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status;
  PoolPtr<CHAR16> value(static_cast<CHAR16 *>(AllocateZeroPool(size + sizeof(CHAR16))));
  if (!value) return EFI_OUT_OF_RESOURCES;
  status = gRT->GetVariable(name, &gShellVariableGuid, nullptr, &size, value.Get());
  if (EFI_ERROR(status)) return status;

  UINTN read = size / sizeof(CHAR16);
  UINTN length = read;
  // For "ok" followed by CR LF, size is 8 and read is 4; length drops to 2, so firmware gets 4
  // bytes and the cache 6.
  if (length >= 2 && value[length - 2] == u'\r' && value[length - 1] == u'\n') {
    length -= 2;
    value[length] = 0;
  }
  // Tests read, not length: a value of only CR LF has length 0 by now but must still go on to be
  // deleted. Anything shorter than two characters cannot hold the pair and is left as it is.
  if (read < 2) return EFI_SUCCESS;
  UINT32 attributes = isVolatile ? VolatileAttributes : NonVolatileAttributes;
  status = gRT->SetVariable(name, &gShellVariableGuid, attributes, length * sizeof(CHAR16), value.Get());
  if (EFI_ERROR(status)) return status;
  // A value that was only CR LF is now deleted: the cache must not keep an empty entry.
  if (length == 0) {
    RemoveEnvCacheEntry(name);
    return EFI_SUCCESS;
  }
  return SetEnvCacheEntry(name, value.Get(), (length + 1) * sizeof(CHAR16), attributes);
}

}  // namespace

EFI_FILE_PROTOCOL *CreateEnvVarFile(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  BOOLEAN isVolatile = TRUE;
  if (EFI_ERROR(IsVolatileVariable(Name, &isVolatile))) return nullptr;
  // The size includes the NUL, and one allocation holds protocol and name, so a single FreePool
  // releases both.
  UINTN nameSize = StrSize(Name);
  EFI_FILE_PROTOCOL *file = static_cast<EFI_FILE_PROTOCOL *>(AllocateZeroPool(sizeof(EFI_FILE_PROTOCOL) + nameSize));
  if (file == nullptr) return nullptr;
  file->Revision = EFI_FILE_PROTOCOL_REVISION;
  file->Open = EnvFileOpen;
  file->Close = EnvFileClose;
  file->Delete = EnvFileDelete;
  file->Read = EnvFileRead;
  // A variable that does not exist is reported as volatile, so a new one is created volatile.
  file->Write = isVolatile ? EnvFileWriteVolatile : EnvFileWriteNonVolatile;
  file->GetPosition = EnvFileUnsupportedPosition;
  file->SetPosition = EnvFileUnsupportedSetPosition;
  file->GetInfo = EnvFileUnsupportedGetInfo;
  file->SetInfo = EnvFileUnsupportedSetInfo;
  file->Flush = EnvFileFlush;
  CopyMem(NameOf(file), Name, nameSize);
  return file;
}
