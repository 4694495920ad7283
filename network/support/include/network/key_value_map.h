// A small map of key/value pairs kept in insertion order, whose items are allocated 64
// at a time and recycled, never freed before the map is cleaned.
#pragma once
#include "base/list.h"
#include "efi/status.h"

struct KeyValueItem {
  LIST_ENTRY Link;
  VOID *Key;
  VOID *Value;
};

struct KeyValueMap {
  LIST_ENTRY Used;
  LIST_ENTRY Recycled;
  UINTN Count;  // items on Used
};

typedef EFI_STATUS (*KeyValueCallback)(KeyValueMap *Map, KeyValueItem *Item, VOID *Context);

VOID InitKeyValueMap(KeyValueMap *Map);
EFI_STATUS InsertKeyValueTail(KeyValueMap *Map, VOID *Key, VOID *Value);
// Calls Callback for each item from the head (it may remove the item it is given);
// stops at and returns the first error.
EFI_STATUS IterateKeyValueMap(KeyValueMap *Map, KeyValueCallback Callback, VOID *Context);
// Frees every item, used and recycled.
VOID CleanKeyValueMap(KeyValueMap *Map);
// The item holding Key, or null.
KeyValueItem *FindKeyValueItem(KeyValueMap *Map, const VOID *Key);
// Puts the item back among the recycled ones; its value.
VOID *RemoveKeyValueItem(KeyValueMap *Map, KeyValueItem *Item);
// Removes the first item; null when the map is empty. Its key and value through the
// out-parameters (either may be null).
KeyValueItem *RemoveKeyValueHead(KeyValueMap *Map, VOID **Key, VOID **Value);
