#include "hard_drive_cache.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "connect.h"
#include "device_path_instances.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/simple_file_system.h"
#include "support/device_path.h"
#include "support/variable.h"

namespace {

constexpr EFI_GUID kHddpGuid = EFI_GUID_INIT(0xfab7e9e1, 0x39dd, 0x4f2b, 0x84, 0x08, 0xe2, 0x0e, 0x90, 0x6c, 0xb6, 0xde);
constexpr UINT32 kHddpAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT16 kHardDriveNodeLength = 42;

// Partition number, MBR type, signature type and signature equal (start and size may move).
bool PartitionMatches(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  if (A->Type != 4 || A->SubType != 1 || B->Type != 4 || B->SubType != 1) return false;
  if (DeviceNodeLength(A) < kHardDriveNodeLength || DeviceNodeLength(B) < kHardDriveNodeLength) return false;
  const auto *a = reinterpret_cast<const UINT8 *>(A);
  const auto *b = reinterpret_cast<const UINT8 *>(B);
  return CompareMem(a + 4, b + 4, 4) == 0 && CompareMem(a + 24, b + 24, 18) == 0;
}

// The last node before the end of a single path, or NULL.
const EFI_DEVICE_PATH_PROTOCOL *LastNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *last = nullptr;
  for (const auto *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node)) last = node;
  return last;
}

bool InstanceMatches(const EFI_DEVICE_PATH_PROTOCOL *Instance, const EFI_DEVICE_PATH_PROTOCOL *ShortForm) {
  const EFI_DEVICE_PATH_PROTOCOL *last = LastNode(Instance);
  return last && PartitionMatches(last, ShortForm);
}

VOID WriteCache(const EFI_DEVICE_PATH_PROTOCOL *Cache) {
  const UINTN size = Cache ? GetDevicePathSize(Cache) : 0;
  gRT->SetVariable(u"HDDP", &kHddpGuid, size ? kHddpAttributes : 0, size, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Cache));
}

// Puts Instance first, drops its other copies and keeps at most 12 instances.
VOID RememberFirst(const EFI_DEVICE_PATH_PROTOCOL *Cache, const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> rebuilt(DuplicateDevicePath(Instance));
  if (!rebuilt) return;
  UINTN kept = 1;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = Cache; cursor && kept < kHardDriveCacheInstances;) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> one(GetNextDevicePathInstance(&cursor, nullptr));
    if (!one) break;
    if (DevicePathsEqual(one.Get(), Instance)) continue;
    EFI_DEVICE_PATH_PROTOCOL *joined = AppendDevicePathInstance(rebuilt.Get(), one.Get());
    if (!joined) return;
    rebuilt.Reset(joined);
    ++kept;
  }
  WriteCache(rebuilt.Get());
}

// The cache, or NULL; a value that is no device path is deleted.
EFI_DEVICE_PATH_PROTOCOL *ReadCache() {
  VOID *value = nullptr;
  UINTN size = 0;
  if (ReadVariableToPool(u"HDDP", &kHddpGuid, &value, &size) != EFI_SUCCESS) return nullptr;
  auto *path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(value);
  // Every instance must be well formed and the last end must close the value exactly.
  bool valid = size >= END_DEVICE_PATH_LENGTH;
  UINTN walked = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = path; valid && cursor;) {
    UINTN one = 0;
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(GetNextDevicePathInstance(&cursor, &one));
    if (!instance) {
      valid = false;
      break;
    }
    walked += one;
    if (walked > size) valid = false;
  }
  if (!valid || walked != size) {
    FreePool(value);
    WriteCache(nullptr);
    return nullptr;
  }
  return path;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *FindPartitionForShortForm(const EFI_DEVICE_PATH_PROTOCOL *ShortForm) {
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> cache(ReadCache());
  UINTN position = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = cache.Get(); cursor; ++position) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(GetNextDevicePathInstance(&cursor, nullptr));
    if (!instance) break;
    if (!InstanceMatches(instance.Get(), ShortForm)) continue;
    if (EFI_ERROR(ConnectDevicePath(instance.Get(), nullptr))) continue;
    if (position != 0) RememberFirst(cache.Get(), instance.Get());
    return instance.Release();
  }
  ConnectEverything();
  // Partitions are Block I/O devices; a file system that ends in the partition serves
  // as well (a volume may offer no Block I/O of its own).
  const EFI_GUID *const protocols[] = {&gEfiBlockIoProtocolGuid, &gEfiSimpleFileSystemProtocolGuid};
  for (const EFI_GUID *protocol : protocols) {
    UINTN count = 0;
    PoolPtr<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, protocol, nullptr, &count, handles.Receive()))) continue;
    for (UINTN i = 0; i < count; ++i) {
      const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
      if (!path || !InstanceMatches(path, ShortForm)) continue;
      RememberFirst(cache.Get(), path);
      return DuplicateDevicePath(path);
    }
  }
  return nullptr;
}
