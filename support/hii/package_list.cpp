// Building a package list from length-prefixed packages and registering it.
#include <stdarg.h>

#include "base/byte_order.h"
#include "base/guards.h"
#include "base/memory.h"
#include "support/hii.h"

namespace {

// Joins packages passed as variable arguments into one contiguous package list and registers it
// with the HII database. The arguments are walked twice: the first pass adds up sizes for a single
// allocation, the second copies the bytes between the list header and a closing end package. Both
// public functions give up while gHiiDatabase is NULL, so it has to be located first.
constexpr UINT32 kPrefixSize = 4;
// The largest package list PackageLength can describe.
constexpr UINT64 kMaximumListSize = 0xFFFFFFFFULL;

// The package bytes behind a length prefix (the prefix counts itself).
UINT32 PackageBytes(const VOID *Prefixed) {
  // A prefix of 4 or less gives 0 instead of wrapping around; a prefix of 10 gives 6.
  UINT32 length = ReadLittleEndian32(Prefixed);
  return length > kPrefixSize ? length - kPrefixSize : 0;
}

}  // namespace

EFI_HII_HANDLE PublishPackageList(const EFI_GUID *PackageListGuid, EFI_HANDLE DeviceHandle, ...) {
  if (!PackageListGuid || !gHiiDatabase) return nullptr;

  va_list args;
  va_start(args, DeviceHandle);
  UINT64 total = 0;
  bool fits = true;
  for (const VOID *package = va_arg(args, const VOID *); package; package = va_arg(args, const VOID *)) {
    fits = fits && AddU64Checked(total, PackageBytes(package), &total);
  }
  va_end(args);
  if (total == 0) return nullptr;

  const UINT64 listSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + total + sizeof(EFI_HII_PACKAGE_HEADER);
  // Keeps the UINT32 cast of listSize below from cutting off high bits.
  if (!fits || listSize > kMaximumListSize) return nullptr;
  PoolPtr<UINT8> list(static_cast<UINT8 *>(AllocateZeroPool(listSize)));
  if (!list) return nullptr;

  auto *header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(list.Get());
  header->PackageListGuid = *PackageListGuid;
  header->PackageLength = static_cast<UINT32>(listSize);
  UINT8 *next = list.Get() + sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // The second walk needs a fresh va_start, and must size packages as the first did to fill
  // exactly total bytes.
  va_start(args, DeviceHandle);
  for (const VOID *package = va_arg(args, const VOID *); package; package = va_arg(args, const VOID *)) {
    UINT32 bytes = PackageBytes(package);
    CopyMem(next, static_cast<const UINT8 *>(package) + kPrefixSize, bytes);
    next += bytes;
  }
  va_end(args);
  // A 24-bit little-endian length of 4, then the type byte.
  const UINT8 endPackage[] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};
  CopyMem(next, endPackage, sizeof endPackage);

  EFI_HII_HANDLE handle = nullptr;
  if (gHiiDatabase->NewPackageList(gHiiDatabase, header, DeviceHandle, &handle) != EFI_SUCCESS) handle = nullptr;
  return handle;
}

EFI_STATUS WithdrawPackageList(EFI_HII_HANDLE Handle) {
  if (!gHiiDatabase) return EFI_NOT_FOUND;
  return gHiiDatabase->RemovePackageList(gHiiDatabase, Handle);
}
