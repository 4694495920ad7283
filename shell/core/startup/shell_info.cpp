// The shell's information record and its release list.
#include "shell/shell_info.h"

#include "base/pool.h"

ShellInfo gShellInfo;

VOID *QueueForRelease(VOID *Buffer) {
  if (Buffer == nullptr) return nullptr;
  ReleaseEntry *entry = AllocateZeroPoolOf<ReleaseEntry>();
  if (entry == nullptr) return nullptr;
  entry->Buffer = Buffer;
  BufferList(&gShellInfo.ReleaseList).InsertTail(*entry);
  return Buffer;
}

VOID FreeBufferList(LIST_ENTRY *ListHead) {
  BufferList list(ListHead);
  for (ReleaseEntry &entry : list) {
    BufferList::Remove(entry);
    FreePool(entry.Buffer);
    FreePool(&entry);
  }
}

VOID EndReleaseScope(const LIST_ENTRY *SavedHead) {
  FreeBufferList(&gShellInfo.ReleaseList);
  // The saved nodes still point at the head itself, so its old value makes them whole.
  gShellInfo.ReleaseList = *SavedHead;
}
