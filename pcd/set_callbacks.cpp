/*
 * Keeps one list of callbacks per token and runs it for the setters in token_access. Registration
 * and cancelling take the database lock, while a run calls out without taking it, so callbacks may
 * use this interface themselves. CallbackRunDepth links the two sides: while it is above zero,
 * cancelling only marks an entry, and the end of the outermost run frees what was marked.
 */
#include "set_callbacks.h"

#include "base/pool.h"
#include "token_access.h"

namespace knobstore {

namespace {

using CallbackList = ListView<CallbackEntry, &CallbackEntry::Link>;

// The callback list of the token (Guid, number), or of the token number alone.
LIST_ENTRY *CallbackHead(const EFI_GUID *Guid, UINTN TokenNumber) {
  // Token numbers start at 1 and the heads at index 0, so token 5 uses head 4. Number 0, the
  // result for an unmapped pair, has no list.
  const UINTN number = Guid != nullptr ? ExTokenToLocal(Guid, TokenNumber) : TokenNumber;
  if (number == 0 || number > gConfigDatabase.TotalCount) return nullptr;
  return &gConfigDatabase.CallbackHeads[number - 1];
}

// Cancelled entries do not count, so a function cancelled during a run can be registered again
// with a new entry.
CallbackEntry *FindCallback(CallbackList &Callbacks, EFI_PCD_PROTOCOL_CALLBACK Function) {
  for (CallbackEntry &entry : Callbacks)
    if (!entry.Cancelled && entry.Function == Function) return &entry;
  return nullptr;
}

// Visits every token's list, because the pending flag does not say where the marked entries are.
VOID FreeCancelledCallbacks() {
  DatabaseLock lock;
  ConfigDatabase &db = gConfigDatabase;
  db.CancelledCallbacksPending = false;
  for (UINTN i = 0; i < db.TotalCount; ++i) {
    CallbackList callbacks(&db.CallbackHeads[i]);
    for (CallbackEntry &entry : callbacks) {
      if (!entry.Cancelled) continue;
      callbacks.Remove(entry);
      FreePool(&entry);
    }
  }
}

}  // namespace

EFI_STATUS CallbackOnSet(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_PROTOCOL_CALLBACK CallBackFunction) {
  if (CallBackFunction == nullptr) return EFI_INVALID_PARAMETER;
  DatabaseLock lock;
  LIST_ENTRY *head = CallbackHead(Guid, TokenNumber);
  if (head == nullptr) return EFI_NOT_FOUND;
  CallbackList callbacks(head);
  // Registering the same function twice succeeds but leaves one entry, so it runs once per set.
  if (FindCallback(callbacks, CallBackFunction) != nullptr) return EFI_SUCCESS;
  CallbackEntry *entry = AllocateZeroPoolOf<CallbackEntry>();
  if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
  entry->Function = CallBackFunction;
  callbacks.InsertTail(*entry);
  return EFI_SUCCESS;
}

EFI_STATUS CancelCallback(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_PROTOCOL_CALLBACK CallBackFunction) {
  if (CallBackFunction == nullptr) return EFI_INVALID_PARAMETER;
  DatabaseLock lock;
  LIST_ENTRY *head = CallbackHead(Guid, TokenNumber);
  if (head == nullptr) return EFI_NOT_FOUND;
  CallbackList callbacks(head);
  CallbackEntry *entry = FindCallback(callbacks, CallBackFunction);
  // A token without this callback gives EFI_INVALID_PARAMETER; EFI_NOT_FOUND means the token
  // itself does not exist.
  if (entry == nullptr) return EFI_INVALID_PARAMETER;
  // A run of callbacks may be standing on this entry (or about to step to it).
  if (gConfigDatabase.CallbackRunDepth > 0) {
    entry->Cancelled = true;
    gConfigDatabase.CancelledCallbacksPending = true;
  } else {
    callbacks.Remove(*entry);
    FreePool(entry);
  }
  return EFI_SUCCESS;
}

VOID RunSetCallbacks(UINTN ExTokenNumber, const EFI_GUID *Guid, UINTN TokenNumber, VOID *Data, UINTN Size) {
  LIST_ENTRY *head = CallbackHead(nullptr, TokenNumber);
  if (head == nullptr) return;
  ConfigDatabase &db = gConfigDatabase;
  CallbackList callbacks(head);
  ++db.CallbackRunDepth;
  // The next entry is taken after each call, so callbacks registered meanwhile run too.
  for (CallbackEntry *entry = callbacks.First(); entry != nullptr; entry = callbacks.Next(*entry)) {
    if (!entry->Cancelled) entry->Function(Guid, Guid != nullptr ? ExTokenNumber : TokenNumber, Data, Size);
  }
  // A callback that sets another token starts a nested run at depth 2. Its end brings the depth to
  // 1 and frees nothing, since the outer run still stands on an entry.
  if (--db.CallbackRunDepth == 0 && db.CancelledCallbacksPending) FreeCancelledCallbacks();
}

}  // namespace knobstore
