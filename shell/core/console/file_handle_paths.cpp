// The full paths of file handles opened through the Shell protocol's root and
// device-path members, in a hash table keyed by the handle: every rm, cp and ls opens and
// closes handles, so a lookup must not grow with the number of handles seen.
#include "base/pool.h"
#include "shell/console_files.h"

namespace {

struct FileHandlePathEntry {
  FileHandlePathEntry *Next;  // in its bucket
  const EFI_FILE_PROTOCOL *FileHandle;
  CHAR16 *Path;  // pool copy
};

constexpr UINTN FirstBucketCount = 16;

struct PathTable {
  FileHandlePathEntry **Buckets;  // BucketCount chains, a power of two
  UINTN BucketCount;
  UINTN Count;
};

PathTable gFileHandlePaths;

UINTN BucketOf(const EFI_FILE_PROTOCOL *FileHandle, UINTN BucketCount) {
  // Pool addresses share their low bits; mixing spreads them over the buckets.
  UINT64 key = static_cast<UINT64>(reinterpret_cast<UINTN>(FileHandle));
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return static_cast<UINTN>(key) & (BucketCount - 1);
}

FileHandlePathEntry **SlotOf(const EFI_FILE_PROTOCOL *FileHandle) {
  if (gFileHandlePaths.Buckets == nullptr) return nullptr;
  FileHandlePathEntry **slot = &gFileHandlePaths.Buckets[BucketOf(FileHandle, gFileHandlePaths.BucketCount)];
  while (*slot != nullptr && (*slot)->FileHandle != FileHandle) slot = &(*slot)->Next;
  return slot;
}

// Doubles the buckets when the table is full; without memory the chains just grow.
VOID GrowWhenFull() {
  if (gFileHandlePaths.Buckets != nullptr && gFileHandlePaths.Count < gFileHandlePaths.BucketCount) return;
  UINTN count = gFileHandlePaths.Buckets == nullptr ? FirstBucketCount : gFileHandlePaths.BucketCount * 2;
  auto **buckets = AllocateZeroPoolOf<FileHandlePathEntry *>(count);
  if (buckets == nullptr) return;
  for (UINTN i = 0; i < gFileHandlePaths.BucketCount; ++i) {
    while (FileHandlePathEntry *entry = gFileHandlePaths.Buckets[i]) {
      gFileHandlePaths.Buckets[i] = entry->Next;
      FileHandlePathEntry **head = &buckets[BucketOf(entry->FileHandle, count)];
      entry->Next = *head;
      *head = entry;
    }
  }
  FreePool(gFileHandlePaths.Buckets);
  gFileHandlePaths.Buckets = buckets;
  gFileHandlePaths.BucketCount = count;
}

}  // namespace

EFI_FILE_PROTOCOL *RememberFilePath(EFI_FILE_PROTOCOL *FileHandle, const CHAR16 *Path) {
  if (Path == nullptr) return FileHandle;
  CHAR16 *copy = StrDuplicate(Path);
  if (copy == nullptr) return nullptr;
  // A live handle has one address; an entry already there belongs to a handle that closed
  // without saying so, and the new handle's path replaces it.
  if (FileHandlePathEntry **slot = SlotOf(FileHandle); slot != nullptr && *slot != nullptr) {
    FreePool((*slot)->Path);
    (*slot)->Path = copy;
    return FileHandle;
  }
  GrowWhenFull();
  FileHandlePathEntry *entry = AllocateZeroPoolOf<FileHandlePathEntry>();
  if (entry == nullptr || gFileHandlePaths.Buckets == nullptr) {
    FreePool(entry);
    FreePool(copy);
    return nullptr;
  }
  entry->FileHandle = FileHandle;
  entry->Path = copy;
  FileHandlePathEntry **head = &gFileHandlePaths.Buckets[BucketOf(FileHandle, gFileHandlePaths.BucketCount)];
  entry->Next = *head;
  *head = entry;
  ++gFileHandlePaths.Count;
  return FileHandle;
}

const CHAR16 *FilePathOfHandle(const EFI_FILE_PROTOCOL *FileHandle) {
  FileHandlePathEntry **slot = SlotOf(FileHandle);
  return slot != nullptr && *slot != nullptr ? (*slot)->Path : nullptr;
}

BOOLEAN ForgetFilePath(const EFI_FILE_PROTOCOL *FileHandle) {
  FileHandlePathEntry **slot = SlotOf(FileHandle);
  if (slot == nullptr || *slot == nullptr) return FALSE;
  FileHandlePathEntry *entry = *slot;
  *slot = entry->Next;
  --gFileHandlePaths.Count;
  FreePool(entry->Path);
  FreePool(entry);
  return TRUE;
}

VOID ForgetAllFilePaths() {
  for (UINTN i = 0; i < gFileHandlePaths.BucketCount; ++i) {
    while (FileHandlePathEntry *entry = gFileHandlePaths.Buckets[i]) {
      gFileHandlePaths.Buckets[i] = entry->Next;
      FreePool(entry->Path);
      FreePool(entry);
    }
  }
  FreePool(gFileHandlePaths.Buckets);
  gFileHandlePaths = PathTable{};
}
