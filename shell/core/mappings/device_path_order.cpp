// Device paths in the order of their text form, which is how mappings are numbered.
#include "base/guards.h"
#include "shell/mappings.h"
#include "support/collation.h"
#include "support/device_path_text.h"
#include "support/sort.h"

// Takes pointers to array slots rather than paths, as the sort needs, so a caller comparing two
// paths passes the addresses of its pointers. A null path comes before a real one, and a path
// whose text cannot be made comes before one that has text; two of the same kind compare equal.
INTN EFIAPI CompareDevicePathsByText(const VOID *First, const VOID *Second) {
  auto *first = *static_cast<const EFI_DEVICE_PATH_PROTOCOL *const *>(First);
  auto *second = *static_cast<const EFI_DEVICE_PATH_PROTOCOL *const *>(Second);
  if (first == nullptr && second == nullptr) return 0;
  if (first == nullptr) return -1;
  if (second == nullptr) return 1;
  PoolPtr<CHAR16> firstText(ConvertDevicePathToText(first, FALSE, FALSE));
  PoolPtr<CHAR16> secondText(ConvertDevicePathToText(second, FALSE, FALSE));
  if (!firstText && !secondText) return 0;
  if (!firstText) return -1;
  if (!secondText) return 1;
  const CHAR16 *a = firstText.Get();
  const CHAR16 *b = secondText.Get();
  return CompareTextCaseless(&a, &b);
}

// The scratch slot is one array element, a path pointer, so sorting moves pointers only and leaves
// the paths where they are.
VOID SortDevicePaths(EFI_DEVICE_PATH_PROTOCOL **Paths, UINTN Count) {
  if (Paths == nullptr || Count < 2) return;
  EFI_DEVICE_PATH_PROTOCOL *scratch = nullptr;
  SortByPartition(Paths, Count, sizeof(*Paths), CompareDevicePathsByText, &scratch);
}
