// Mappings: the default "FS%d:" and "BLK%d:" names and their consistent names (names that
// stay the same across boots while the hardware stays where it is, such as HD0a65535a1:),
// the "path" variable built from them, device-path ordering, and the Shell protocol's
// mapping members. The list itself (MapEntry, the current mapping) is in mapping_list.h.
//
// Names compare caselessly through the platform's collation everywhere.
#pragma once
#include "efi/protocol/device_path.h"
#include "efi/status.h"
#include "shell/mapping_list.h"

// A pool string of 100 bytes: "FS%d:" (or "BLK%d:" for a block device) with the next
// number of its kind, which is then used up.
CHAR16 *AllocNextMapName(BOOLEAN BlockDevice);

// A new entry at the tail (copies of Name and DevicePath). With UpdatePath, "path" gets
// Name\efi\tools\, Name\efi\boot\ and Name\ appended (';'-separated, volatile) and that
// write's status is returned; the entry stays in the list when it fails.
EFI_STATUS AddMapping(const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN UpdatePath);

// Unlinks and frees the entry; the current mapping is forgotten when it is that entry.
VOID RemoveMapping(MapEntry *Entry);

// Rebuilds the list (at start-up and for "map -r"): numbers restart at 0, "path" restarts
// empty, every file system gets its FS name and consistent name in the order of its
// device path's text, then every block device its BLK name. A current mapping is found
// again by the mapping name in "cwd". EFI_NOT_FOUND when there is neither kind of device.
EFI_STATUS CreateDefaultMappings();

// Device paths ordered by their text form (not display-only, no shortcuts), caselessly; a
// path whose text cannot be made sorts first. First and Second point to path pointers.
INTN EFIAPI CompareDevicePathsByText(const VOID *First, const VOID *Second);
VOID SortDevicePaths(EFI_DEVICE_PATH_PROTOCOL **Paths, UINTN Count);

// The hardware part of every block device and file system, each once, sorted: a
// null-terminated pool array of pool paths (FreeMediaPathTable).
EFI_STATUS BuildMediaPathTable(EFI_DEVICE_PATH_PROTOCOL ***Table);
VOID FreeMediaPathTable(EFI_DEVICE_PATH_PROTOCOL **Table);

// The path's hardware and ACPI nodes (except the ACPI nodes of serial, keyboard, mouse and
// floppy controllers), each preceded by as many end-instance nodes as nodes were left out
// before it. A pool path, null without memory.
EFI_DEVICE_PATH_PROTOCOL *GetHardwareDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// The consistent name of the device at Path: media prefix ("F", "FP", "HD", "CD"), the
// position of its hardware part in Table, the serial of its nodes, ':'. A pool string, or
// null when its hardware part is not in the table or a node cannot be read.
CHAR16 *BuildConsistentMapName(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_DEVICE_PATH_PROTOCOL *const *Table);

// Every name of the device at DevicePath, ';'-joined in list order: a pool string the
// caller frees, or null when it has none.
CHAR16 *MappingNamesOf(const EFI_DEVICE_PATH_PROTOCOL *DevicePath);

// The Shell protocol members. GetMapFromDevicePath's text goes on the release list.
const EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromMap(const CHAR16 *Mapping);
const CHAR16 *EFIAPI ShellGetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL **DevicePath);
EFI_STATUS EFIAPI ShellSetMap(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const CHAR16 *Mapping);
