// The environment cache and snapshots of the shell's variables.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "environment_entries.h"
#include "shell/environment_store.h"
#include "shell/shell_protocol.h"

// Holds the shell's variables in memory, so that a lookup need not ask the firmware. Every cached
// entry sits in two structures: the list gEnvCache, through which entries are freed, and a hash
// index that only points at them. Adding, removing and reloading must therefore keep both in step.
// SnapshotEnvironment reads the firmware's variables into whatever list it is given and leaves the
// index alone; ReloadEnvCache uses it to refill the cache and indexes the result afterwards.
LIST_ENTRY gEnvCache;

namespace {

// The cache's index: entries chained through HashNext by a hash of the name.
constexpr UINTN kEnvBuckets = 256;
// Heads of the chains; entries in other lists, such as snapshots, must not be linked here.
EnvEntry *gEnvBuckets[kEnvBuckets];

// Takes a length so that a name inside a longer string can be hashed without a copy. Unsigned
// overflow wraps by design, and an empty name gives 2166136261 % 256, bucket 197.
UINTN BucketOf(const CHAR16 *Name, UINTN Length) {
  UINT32 hash = 2166136261u;  // FNV-1a over the characters
  for (UINTN i = 0; i < Length; ++i) hash = (hash ^ Name[i]) * 16777619u;
  return hash % kEnvBuckets;
}

// Does not look for an equal name; SetEnvCacheEntry does so before it adds an entry.
VOID IndexEntry(EnvEntry &Entry) {
  EnvEntry *&head = gEnvBuckets[BucketOf(Entry.Name, StrLen(Entry.Name))];
  Entry.HashNext = head;
  head = &Entry;
}

VOID UnindexEntry(EnvEntry &Entry) {
  // Walks the links instead of the entries, so removing the first of a chain needs no special
  // case. The name must still be intact, as it selects the bucket.
  for (EnvEntry **at = &gEnvBuckets[BucketOf(Entry.Name, StrLen(Entry.Name))]; *at != nullptr; at = &(*at)->HashNext) {
    if (*at == &Entry) {
      *at = Entry.HashNext;
      return;
    }
  }
}

}  // namespace

EnvEntry *NewEnvEntry(const CHAR16 *Name, UINTN NameLength, const VOID *Value, UINTN Size, UINT32 Attributes) {
  PoolPtr<EnvEntry> entry(AllocateZeroPoolOf<EnvEntry>());
  if (!entry) return nullptr;
  entry->Name = static_cast<CHAR16 *>(AllocateZeroPool((NameLength + 1) * sizeof(CHAR16)));
  // The value always ends with a NUL, whether or not Size counted one.
  entry->Value = static_cast<CHAR16 *>(AllocateZeroPool(Size + 2 * sizeof(CHAR16)));
  if (entry->Name == nullptr || entry->Value == nullptr) {
    // Release gives up the guard's ownership first, or the entry would be freed twice.
    FreeEnvEntry(entry.Release());
    return nullptr;
  }
  CopyMem(entry->Name, Name, NameLength * sizeof(CHAR16));
  CopyMem(entry->Value, Value, Size);
  entry->Attributes = Attributes;
  return entry.Release();
}

VOID FreeEnvEntry(EnvEntry *Entry) {
  if (Entry == nullptr) return;
  FreePool(Entry->Name);
  FreePool(Entry->Value);
  FreePool(Entry);
}

EnvEntry *FindEnvCacheEntry(const CHAR16 *Name, UINTN Length) {
  if (Name == nullptr) return nullptr;
  for (EnvEntry *entry = gEnvBuckets[BucketOf(Name, Length)]; entry != nullptr; entry = entry->HashNext) {
    // Equal leading characters are not enough: looking up "path" with length 4 also matches the
    // start of "pathext", and the NUL test at index 4 rejects it.
    if (StrnCmp(entry->Name, Name, Length) == 0 && entry->Name[Length] == u'\0') return entry;
  }
  return nullptr;
}

EnvEntry *FindEnvCacheEntry(const CHAR16 *Name) {
  return Name != nullptr ? FindEnvCacheEntry(Name, StrLen(Name)) : nullptr;
}

EFI_STATUS SetEnvCacheEntry(const CHAR16 *Name, const VOID *Value, UINTN Size, UINT32 Attributes) {
  if (Name == nullptr || Value == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  if (EnvEntry *entry = FindEnvCacheEntry(Name)) {
    // The new value is copied before the old one is freed, so running out of memory keeps the old
    // value, and Value may even point into it. Pointers to the old value are dead after a success.
    CHAR16 *copy = static_cast<CHAR16 *>(AllocateZeroPool(Size + 2 * sizeof(CHAR16)));
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    CopyMem(copy, Value, Size);
    FreePool(entry->Value);
    entry->Value = copy;
    entry->Attributes = Attributes;
    return EFI_SUCCESS;
  }
  EnvEntry *entry = NewEnvEntry(Name, StrLen(Name), Value, Size, Attributes);
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  EnvCache().InsertTail(*entry);
  IndexEntry(*entry);
  return EFI_SUCCESS;
}

EFI_STATUS RemoveEnvCacheEntry(const CHAR16 *Name) {
  if (Name == nullptr) return EFI_INVALID_PARAMETER;
  EnvEntry *entry = FindEnvCacheEntry(Name);
  if (entry == nullptr) return EFI_NOT_FOUND;
  // Has to come before the entry is freed, since it hashes the entry's name and the chain would
  // otherwise keep a dangling pointer.
  UnindexEntry(*entry);
  EnvList::Remove(*entry);
  FreeEnvEntry(entry);
  return EFI_SUCCESS;
}

VOID FreeEnvList(LIST_ENTRY *List) {
  if (List == nullptr) return;
  for (EnvEntry &entry : EnvList(List)) {
    EnvList::Remove(entry);
    FreeEnvEntry(&entry);
  }
}

EFI_STATUS SnapshotEnvironment(LIST_ENTRY *List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  EnvList list(List);
  UINTN nameBufferSize = 128;
  // The zeroed buffer holds an empty name, which is what makes GetNextVariableName start at the
  // first variable.
  PoolPtr<CHAR16> name(static_cast<CHAR16 *>(AllocateZeroPool(nameBufferSize)));
  UINTN valueBufferSize = 1024;
  PoolPtr<UINT8> value(static_cast<UINT8 *>(AllocateZeroPool(valueBufferSize + 2)));
  if (!name || !value) {
    FreeEnvList(List);
    return EFI_OUT_OF_RESOURCES;
  }
  // The walk goes on from the previous name and its GUID.
  EFI_GUID guid{};
  for (;;) {
    UINTN size = nameBufferSize;
    EFI_STATUS status = gRT->GetNextVariableName(&size, name.Get(), &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      // At least doubles, to keep regrowth rare: from 128 bytes, a need of 140 gives 256 and a
      // need of 300 gives 300.
      UINTN grown = size > 2 * nameBufferSize ? size : 2 * nameBufferSize;
      CHAR16 *bigger = static_cast<CHAR16 *>(ReallocatePool(nameBufferSize, grown, name.Get()));
      if (bigger == nullptr) {
        FreeEnvList(List);
        return EFI_OUT_OF_RESOURCES;
      }
      // ReallocatePool carries the name over, so the walk goes on from where it was.
      (void)name.Release();
      name.Reset(bigger);
      nameBufferSize = grown;
      continue;
    }
    if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
    if (EFI_ERROR(status)) return status;
    // The firmware lists the variables of all vendors; only those under the shell's GUID are kept,
    // but the others must still be stepped through.
    if (guid != gShellVariableGuid) continue;

    UINT32 attributes = 0;
    UINTN dataSize = valueBufferSize;
    ZeroMem(value.Get(), valueBufferSize + 2);
    status = gRT->GetVariable(name.Get(), &gShellVariableGuid, &attributes, &dataSize, value.Get());
    if (status == EFI_BUFFER_TOO_SMALL) {
      UINTN grown = dataSize > 2 * valueBufferSize ? dataSize : 2 * valueBufferSize;
      // Unlike the name, the old contents are not needed, because the value is read again in full.
      // The larger buffer then serves the variables that follow.
      value.Reset(static_cast<UINT8 *>(AllocateZeroPool(grown + 2)));
      if (!value) {
        FreeEnvList(List);
        return EFI_OUT_OF_RESOURCES;
      }
      valueBufferSize = grown;
      dataSize = valueBufferSize;
      status = gRT->GetVariable(name.Get(), &gShellVariableGuid, &attributes, &dataSize, value.Get());
    }
    // A variable that cannot be read is left out, and the walk goes on with the next one.
    if (EFI_ERROR(status)) continue;
    EnvEntry *entry = NewEnvEntry(name.Get(), StrLen(name.Get()), value.Get(), dataSize, attributes);
    if (entry == nullptr) {
      FreeEnvList(List);
      return EFI_OUT_OF_RESOURCES;
    }
    list.InsertTail(*entry);
  }
}

VOID FreeEnvCache() {
  // The index is emptied along with the list, as its chains would otherwise lead to freed entries.
  ZeroMem(gEnvBuckets, sizeof(gEnvBuckets));
  FreeEnvList(&gEnvCache);
}

EFI_STATUS ReloadEnvCache() {
  FreeEnvCache();
  EFI_STATUS status = SnapshotEnvironment(&gEnvCache);
  // Runs whatever the status, because a walk that broke off may have left entries in the list, and
  // lookups see only indexed ones. After a failed allocation the list is empty and nothing is
  // indexed; the former contents are gone by then.
  for (EnvEntry &entry : EnvCache()) IndexEntry(entry);
  return status;
}
