// Handle lists by protocol, as null-terminated pool arrays.
#include "base/globals.h"
#include "base/pool.h"
#include "shell/handle_info.h"

namespace {

// The size in bytes of the firmware's answer for Guid (null: every handle); 0 for none.
UINTN HandleListSize(const EFI_GUID *Guid) {
  UINTN size = 0;
  EFI_STATUS status = gBS->LocateHandle(Guid != nullptr ? ByProtocol : AllHandles, Guid, nullptr, &size, nullptr);
  return status == EFI_BUFFER_TOO_SMALL ? size : 0;
}

}  // namespace

EFI_HANDLE *CollectHandlesForGuid(const EFI_GUID *Guid) {
  UINTN size = HandleListSize(Guid);
  if (size == 0) return nullptr;
  auto *buffer = static_cast<EFI_HANDLE *>(AllocateZeroPool(size + sizeof(EFI_HANDLE)));
  if (buffer == nullptr) return nullptr;
  if (EFI_ERROR(gBS->LocateHandle(Guid != nullptr ? ByProtocol : AllHandles, Guid, nullptr, &size, buffer))) {
    FreePool(buffer);
    return nullptr;
  }
  buffer[size / sizeof(EFI_HANDLE)] = nullptr;
  return buffer;
}

EFI_HANDLE *CollectHandlesForGuids(const EFI_GUID *const *Guids) {
  if (Guids == nullptr) return nullptr;
  UINTN total = 0;
  for (UINTN i = 0; Guids[i] != nullptr; ++i) total += HandleListSize(Guids[i]);
  if (total == 0) return nullptr;
  auto *buffer = static_cast<EFI_HANDLE *>(AllocateZeroPool(total + sizeof(EFI_HANDLE)));
  if (buffer == nullptr) return nullptr;
  UINTN count = 0;
  for (UINTN i = 0; Guids[i] != nullptr; ++i) {
    // The answer may have grown since it was measured: never past the room left.
    UINTN size = total - count * sizeof(EFI_HANDLE);
    if (EFI_ERROR(gBS->LocateHandle(ByProtocol, Guids[i], nullptr, &size, buffer + count))) continue;
    UINTN base = count;
    UINTN found = size / sizeof(EFI_HANDLE);
    for (UINTN j = 0; j < found; ++j) {
      EFI_HANDLE handle = buffer[base + j];
      BOOLEAN seen = FALSE;
      for (UINTN k = 0; k < count && !seen; ++k) seen = buffer[k] == handle;
      if (!seen) buffer[count++] = handle;
    }
    for (UINTN j = count; j < total / sizeof(EFI_HANDLE); ++j) buffer[j] = nullptr;
  }
  if (count == 0) {
    FreePool(buffer);
    return nullptr;
  }
  buffer[count] = nullptr;
  return buffer;
}
