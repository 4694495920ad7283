// The key/value map with its pool of recycled items.
#include "network/key_value_map.h"

#include "base/pool.h"

namespace {

// Keeps key/value pairs on the Used list and spare items on the Recycled list, so that most
// insertions need no allocation. An insertion takes the first spare, and removal clears the item
// and puts it at the end of the spares. Count follows the Used list alone. InitKeyValueMap must
// run before any other call, because the rest expect valid list heads.
constexpr UINTN kItemsPerAllocation = 64;

using Items = ListView<KeyValueItem, &KeyValueItem::Link>;

}  // namespace

VOID InitKeyValueMap(KeyValueMap *Map) {
  InitializeListHead(&Map->Used);
  InitializeListHead(&Map->Recycled);
  Map->Count = 0;
}

EFI_STATUS InsertKeyValueTail(KeyValueMap *Map, VOID *Key, VOID *Value) {
  if (!Map) return EFI_INVALID_PARAMETER;
  if (IsListEmpty(&Map->Recycled)) {
    for (UINTN i = 0; i < kItemsPerAllocation; ++i) {
      KeyValueItem *item = AllocateZeroPoolOf<KeyValueItem>();
      // A partial batch is good enough: the insertion fails only if not even one item could be
      // allocated.
      if (!item) break;
      InsertTailList(&Map->Recycled, &item->Link);
    }
    if (IsListEmpty(&Map->Recycled)) return EFI_OUT_OF_RESOURCES;
  }
  KeyValueItem *item = Items(&Map->Recycled).First();
  RemoveEntryList(&item->Link);
  item->Key = Key;
  item->Value = Value;
  InsertTailList(&Map->Used, &item->Link);
  ++Map->Count;
  return EFI_SUCCESS;
}

EFI_STATUS IterateKeyValueMap(KeyValueMap *Map, KeyValueCallback Callback, VOID *Context) {
  if (!Map || !Callback) return EFI_INVALID_PARAMETER;
  for (KeyValueItem &item : Items(&Map->Used)) {
    EFI_STATUS status = Callback(Map, &item, Context);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

VOID CleanKeyValueMap(KeyValueMap *Map) {
  if (!Map) return;
  LIST_ENTRY *lists[] = {&Map->Used, &Map->Recycled};
  for (LIST_ENTRY *list : lists) {
    for (KeyValueItem &item : Items(list)) {
      RemoveEntryList(&item.Link);
      if (list == &Map->Used) --Map->Count;
      FreePool(&item);
    }
  }
}

KeyValueItem *FindKeyValueItem(KeyValueMap *Map, const VOID *Key) {
  if (!Map) return nullptr;
  // Keys are compared as pointers, not by what they point to, and the earliest inserted match
  // wins.
  for (KeyValueItem &item : Items(&Map->Used))
    if (item.Key == Key) return &item;
  return nullptr;
}

VOID *RemoveKeyValueItem(KeyValueMap *Map, KeyValueItem *Item) {
  VOID *value = Item->Value;
  RemoveEntryList(&Item->Link);
  Item->Key = Item->Value = nullptr;
  InsertTailList(&Map->Recycled, &Item->Link);
  --Map->Count;
  return value;
}

// The returned item is already recycled with its key and value cleared, so it serves only as a
// sign that something was removed. The contents come through Key and Value, which are filled
// before the removal.
KeyValueItem *RemoveKeyValueHead(KeyValueMap *Map, VOID **Key, VOID **Value) {
  KeyValueItem *item = Items(&Map->Used).First();
  if (!item) return nullptr;
  if (Key) *Key = item->Key;
  if (Value) *Value = item->Value;
  RemoveKeyValueItem(Map, item);
  return item;
}
