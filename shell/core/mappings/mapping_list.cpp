// The mapping list and the current mapping.
#include "shell/mapping_list.h"

#include "base/pool.h"
#include "shell/command_registration.h"

LIST_ENTRY gMappings;
MapEntry *gCurrentMap;

MapEntry *FindMapEntry(const CHAR16 *Name) {
  if (Name == nullptr) return nullptr;
  for (MapEntry &entry : Mappings()) {
    if (CompareCommandNames(entry.Name, Name) == 0) return &entry;
  }
  return nullptr;
}

VOID FreeMappings() {
  // Forgotten first, so nothing can reach a freed entry through it.
  gCurrentMap = nullptr;
  for (MapEntry &entry : Mappings()) {
    MapList::Remove(entry);
    FreePool(entry.DevicePath);
    FreePool(entry.Name);
    FreePool(entry.CurrentDirectory);
    FreePool(&entry);
  }
}
