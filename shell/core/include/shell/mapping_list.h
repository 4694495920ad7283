// The mapping list: the shell's table from mapping names ("FS0:", "BLK3:" and consistent
// names) to device paths, each with its current directory, and the current mapping.
// The Shell protocol's directory members read and change it; the mapping module fills it.
#pragma once
#include "base/list.h"
#include "efi/protocol/device_path.h"

struct MapEntry {
  LIST_ENTRY Link;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // pool copy
  CHAR16 *Name;                          // pool copy, with its ':'
  CHAR16 *CurrentDirectory;              // pool text such as "\efi\boot"; null for the root
  UINT64 Flags;
};
using MapList = ListView<MapEntry, &MapEntry::Link>;

// In insertion order.
extern LIST_ENTRY gMappings;
inline MapList Mappings() { return MapList(&gMappings); }
// The mapping of the current directory, or null.
extern MapEntry *gCurrentMap;

// The entry whose name equals Name caselessly, or null.
MapEntry *FindMapEntry(const CHAR16 *Name);
// Frees every entry with its device path, name and current directory; forgets the
// current mapping.
VOID FreeMappings();
