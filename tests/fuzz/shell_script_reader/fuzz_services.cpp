#include "fuzz_services.h"

#include <cstring>

#include "base/globals.h"
#include "efi_test/boot_services_fake.h"
#include "shell/client_library.h"

// The client library's binding, with only the file operations the line reader uses (the
// shell's own client_binding.cpp needs a booted shell to fill it).
ClientBinding gClient;

namespace {

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *, VOID *, VOID **Interface) {
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

const uint8_t *gFileBytes = nullptr;
size_t gFileSize = 0;
UINT64 gFilePosition = 0;
int gFileToken;  // the file's handle is the address of this

bool IsMemoryFile(SHELL_FILE_HANDLE Handle) { return Handle == static_cast<SHELL_FILE_HANDLE>(&gFileToken); }

// A read at or past the end gives 0 bytes, as a file's Read does.
EFI_STATUS EFIAPI Read(SHELL_FILE_HANDLE Handle, UINTN *Size, VOID *Buffer) {
  if (!IsMemoryFile(Handle) || Size == nullptr) return EFI_INVALID_PARAMETER;
  UINT64 left = gFilePosition < gFileSize ? gFileSize - gFilePosition : 0;
  if (*Size > left) *Size = static_cast<UINTN>(left);
  if (*Size != 0) std::memcpy(Buffer, gFileBytes + gFilePosition, *Size);
  gFilePosition += *Size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPosition(SHELL_FILE_HANDLE Handle, UINT64 *Position) {
  if (!IsMemoryFile(Handle) || Position == nullptr) return EFI_INVALID_PARAMETER;
  *Position = gFilePosition;
  return EFI_SUCCESS;
}

// Any position may be set; past the end reads as the end.
EFI_STATUS EFIAPI SetPosition(SHELL_FILE_HANDLE Handle, UINT64 Position) {
  if (!IsMemoryFile(Handle)) return EFI_INVALID_PARAMETER;
  gFilePosition = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetSize(SHELL_FILE_HANDLE Handle, UINT64 *Size) {
  if (!IsMemoryFile(Handle) || Size == nullptr) return EFI_INVALID_PARAMETER;
  *Size = gFileSize;
  return EFI_SUCCESS;
}

}  // namespace

void SetUpFuzzServices() {
  // Tracked, so that each run can check it gave every block back (fresh blocks are not
  // zeroed, so a read before a write shows up in the checks).
  efitest::BootServicesFake::Install();
  efitest::BootServicesFake::Table().LocateProtocol = LocateProtocol;
  gClient = {};
  gClient.FileOps.Read = Read;
  gClient.FileOps.GetPosition = GetPosition;
  gClient.FileOps.SetPosition = SetPosition;
  gClient.FileOps.GetSize = GetSize;
}

size_t LivePoolBlocks() { return efitest::BootServicesFake::LiveBlocks(); }
size_t BadPoolFrees() { return efitest::BootServicesFake::BadFrees(); }

SHELL_FILE_HANDLE OpenMemoryFile(const uint8_t *Bytes, size_t Size) {
  gFileBytes = Bytes;
  gFileSize = Size;
  gFilePosition = 0;
  return &gFileToken;
}
