// Showing mappings: the table of the map command, per device, in the plain form or in
// the standard format.
#pragma once
#include "efi/shell_types.h"
#include "efi/system_table.h"

struct MapShowOptions {
  BOOLEAN Verbose;     // "-v": the handle, media type, removability and current directory
  BOOLEAN Consistent;  // devices with a consistent name (HD, CD, F, FP)
  BOOLEAN Normal;      // devices with an FS or BLK name
  BOOLEAN Sfo;         // standard-format records
  const CHAR16 *Name;  // only the device of this name (a pattern; ':' added when missing)
};

// Shows every file system, then every other block device, that the options select,
// also the ones whose name matches the media type Type ("cd", "hd" or "fp" and anything
// after; null: none). With Header the table's heading comes first. A command status.
SHELL_STATUS ShowMappings(const MapShowOptions &Options, const CHAR16 *Type, BOOLEAN Header);

// One device; EFI_NOT_FOUND when it is not shown. TypePattern: "cd*", "hd*", "fp*" or null.
EFI_STATUS ShowMappingOfHandle(const MapShowOptions &Options, const CHAR16 *TypePattern, EFI_HANDLE Handle);
