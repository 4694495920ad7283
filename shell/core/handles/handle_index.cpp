// Handle index numbers: stable for the shell's run, handed out on first sight.
#include "base/globals.h"
#include "base/list.h"
#include "base/pool.h"
#include "shell/handle_info.h"

namespace {

// Gives handles small numbers and translates both ways through one linked list. The list is built
// on the first lookup, and handles first seen later are added at the end with the next number.
// Each lookup checks that the handle still exists before giving an answer. Numbers of vanished
// handles are not given out again until the list is rebuilt.
struct HandleIndexEntry {
  LIST_ENTRY Link;
  EFI_HANDLE Handle;  // null once found stale
  UINT64 Index;
};
using HandleIndexList = List<HandleIndexEntry, &HandleIndexEntry::Link>;

HandleIndexList gHandleIndexList;
// The next free number; 0 while the list is not built.
UINT64 gNextIndex;

BOOLEAN HandleIsAlive(EFI_HANDLE Handle) {
  EFI_GUID **protocols = nullptr;
  UINTN count = 0;
  // Firmware rejects a handle that is no longer in its database, so a failed query is taken as
  // gone.
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &protocols, &count))) return FALSE;
  FreePool(protocols);
  return TRUE;
}

EFI_STATUS EnsureBuilt() { return gNextIndex == 0 ? BuildHandleIndexList() : EFI_SUCCESS; }

}  // namespace

VOID FreeHandleIndexList() {
  for (HandleIndexEntry &entry : gHandleIndexList) {
    HandleIndexList::Remove(entry);
    FreePool(&entry);
  }
  gNextIndex = 0;
}

EFI_STATUS BuildHandleIndexList() {
  FreeHandleIndexList();
  // Set before the query so that a failure still counts as built: the list is then empty and
  // numbering starts at 1 on demand.
  gNextIndex = 1;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles);
  if (EFI_ERROR(status)) return status;
  for (UINTN k = 0; k < count; ++k) {
    // An entry that cannot be allocated still uses up its number.
    HandleIndexEntry *entry = AllocateZeroPoolOf<HandleIndexEntry>();
    if (entry == nullptr) continue;
    entry->Handle = handles[k];
    entry->Index = k + 1;
    gHandleIndexList.InsertTail(*entry);
  }
  // Three handles get 1, 2 and 3, and the next new one gets 4.
  gNextIndex = count + 1;
  FreePool(handles);
  return EFI_SUCCESS;
}

EFI_HANDLE HandleFromIndex(UINT64 Index) {
  EnsureBuilt();
  if (Index == 0 || Index >= gNextIndex) return nullptr;
  for (HandleIndexEntry &entry : gHandleIndexList) {
    if (entry.Index != Index) continue;
    // The entry stays with a null handle, so its number keeps answering null even if firmware
    // reuses the address.
    if (entry.Handle != nullptr && !HandleIsAlive(entry.Handle)) entry.Handle = nullptr;
    return entry.Handle;
  }
  return nullptr;
}

UINT64 IndexFromHandle(EFI_HANDLE Handle) {
  if (Handle == nullptr) return 0;
  EnsureBuilt();
  for (HandleIndexEntry &entry : gHandleIndexList) {
    if (entry.Handle != Handle) continue;
    if (HandleIsAlive(Handle)) return entry.Index;
    HandleIndexList::Remove(entry);
    FreePool(&entry);
    return 0;
  }
  // An unlisted handle must exist before a number is spent on it.
  if (!HandleIsAlive(Handle)) return 0;
  HandleIndexEntry *entry = AllocateZeroPoolOf<HandleIndexEntry>();
  if (entry == nullptr) return 0;
  entry->Handle = Handle;
  entry->Index = gNextIndex++;
  gHandleIndexList.InsertTail(*entry);
  return entry->Index;
}
