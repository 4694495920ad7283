// The default mappings: FS and BLK names numbered in device-path order, the consistent
// names of the file systems, and the "path" variable built from the FS names.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/simple_file_system.h"
#include "shell/handle_info.h"
#include "shell/mappings.h"
#include "shell/shell_protocol.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

UINTN gFsMapCounter;
UINTN gBlkMapCounter;

// The device paths of a null-terminated handle array, in their own pool array (the
// paths themselves are the firmware's). Handles without one are left out.
EFI_DEVICE_PATH_PROTOCOL **DevicePathsOf(EFI_HANDLE *Handles, UINTN *Count) {
  UINTN handles = 0;
  while (Handles[handles] != nullptr) ++handles;
  EFI_DEVICE_PATH_PROTOCOL **paths = AllocateZeroPoolOf<EFI_DEVICE_PATH_PROTOCOL *>(handles + 1);
  if (paths == nullptr) return nullptr;
  UINTN count = 0;
  for (UINTN i = 0; i < handles; ++i) {
    EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handles[i]);
    if (path != nullptr) paths[count++] = path;
  }
  *Count = count;
  return paths;
}

// The handles of Protocol's devices with their paths sorted by text; null when there are
// none (*Status says whether memory ran out).
EFI_DEVICE_PATH_PROTOCOL **SortedDevicePaths(const EFI_GUID &Protocol, UINTN *Count, EFI_STATUS *Status) {
  *Count = 0;
  *Status = EFI_SUCCESS;
  PoolPtr<EFI_HANDLE> handles(CollectHandlesForGuid(&Protocol));
  if (!handles) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL **paths = DevicePathsOf(handles.Get(), Count);
  if (paths == nullptr) {
    *Status = EFI_OUT_OF_RESOURCES;
    return nullptr;
  }
  SortDevicePaths(paths, *Count);
  return paths;
}

EFI_STATUS MapFileSystems(BOOLEAN *Found) {
  UINTN count = 0;
  EFI_STATUS status = EFI_SUCCESS;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL *> paths(SortedDevicePaths(gEfiSimpleFileSystemProtocolGuid, &count, &status));
  if (EFI_ERROR(status) || count == 0) return status;
  *Found = TRUE;
  EFI_DEVICE_PATH_PROTOCOL **table = nullptr;
  // Without a table the file systems still get their FS names.
  BuildMediaPathTable(&table);
  for (UINTN i = 0; i < count && !EFI_ERROR(status); ++i) {
    PoolPtr<CHAR16> name(AllocNextMapName(FALSE));
    if (!name) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    EFI_STATUS added = AddMapping(name.Get(), paths[i], TRUE);
    if (added == EFI_OUT_OF_RESOURCES) status = added;
    PoolPtr<CHAR16> consistent(BuildConsistentMapName(paths[i], table));
    if (consistent && AddMapping(consistent.Get(), paths[i], FALSE) == EFI_OUT_OF_RESOURCES) {
      status = EFI_OUT_OF_RESOURCES;
    }
  }
  FreeMediaPathTable(table);
  return status;
}

EFI_STATUS MapBlockDevices(BOOLEAN *Found) {
  UINTN count = 0;
  EFI_STATUS status = EFI_SUCCESS;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL *> paths(SortedDevicePaths(gEfiBlockIoProtocolGuid, &count, &status));
  if (EFI_ERROR(status) || count == 0) return status;
  *Found = TRUE;
  for (UINTN i = 0; i < count; ++i) {
    PoolPtr<CHAR16> name(AllocNextMapName(TRUE));
    if (!name || AddMapping(name.Get(), paths[i], FALSE) == EFI_OUT_OF_RESOURCES) return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// The mapping that "cwd" names (its text up to and including the first ':') becomes the
// current one again; EFI_UNSUPPORTED for a "cwd" without a mapping.
EFI_STATUS FindCurrentMappingAgain() {
  const CHAR16 *cwd = ShellGetEnv(u"cwd");
  const CHAR16 *colon = StrChr(cwd, u':');
  if (colon == nullptr) return EFI_UNSUPPORTED;
  UINTN length = static_cast<UINTN>(colon - cwd) + 1;
  PoolPtr<CHAR16> name(AllocateZeroPoolOf<CHAR16>(length + 1));
  if (!name) return EFI_OUT_OF_RESOURCES;
  StrnCpy(name.Get(), length + 1, cwd, length);
  gCurrentMap = FindMapEntry(name.Get());
  return EFI_SUCCESS;
}

}  // namespace

CHAR16 *AllocNextMapName(BOOLEAN BlockDevice) {
  constexpr UINTN NameBufferSize = 100;
  auto *name = static_cast<CHAR16 *>(AllocateZeroPool(NameBufferSize));
  if (name == nullptr) return nullptr;
  if (BlockDevice) {
    FormatTextBuffer(name, NameBufferSize, u"BLK%d:", static_cast<UINT32>(gBlkMapCounter++));
  } else {
    FormatTextBuffer(name, NameBufferSize, u"FS%d:", static_cast<UINT32>(gFsMapCounter++));
  }
  return name;
}

EFI_STATUS AddMapping(const CHAR16 *Name, const EFI_DEVICE_PATH_PROTOCOL *DevicePath, BOOLEAN UpdatePath) {
  if (Name == nullptr || DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  PoolPtr<MapEntry> entry(AllocateZeroPoolOf<MapEntry>());
  if (!entry) return EFI_OUT_OF_RESOURCES;
  entry->Name = StrDuplicate(Name);
  entry->DevicePath = DuplicateDevicePath(DevicePath);
  if (entry->Name == nullptr || entry->DevicePath == nullptr) {
    FreePool(entry->Name);
    FreePool(entry->DevicePath);
    return EFI_OUT_OF_RESOURCES;
  }
  Mappings().InsertTail(*entry.Release());
  if (!UpdatePath) return EFI_SUCCESS;

  const CHAR16 *old = ShellGetEnv(u"path");
  PoolPtr<CHAR16> path(AppendFormatted(nullptr, u"%s%s%s\\efi\\tools\\;%s\\efi\\boot\\;%s\\",
                                       old != nullptr ? old : u"", old != nullptr && *old != 0 ? u";" : u"", Name,
                                       Name, Name));
  if (!path) return EFI_OUT_OF_RESOURCES;
  return ShellSetEnv(u"path", path.Get(), TRUE);
}

VOID RemoveMapping(MapEntry *Entry) {
  if (Entry == nullptr) return;
  if (gCurrentMap == Entry) gCurrentMap = nullptr;
  MapList::Remove(*Entry);
  FreePool(Entry->DevicePath);
  FreePool(Entry->Name);
  FreePool(Entry->CurrentDirectory);
  FreePool(Entry);
}

EFI_STATUS CreateDefaultMappings() {
  gFsMapCounter = 0;
  gBlkMapCounter = 0;
  ShellSetEnv(u"path", u"", TRUE);
  BOOLEAN hadCurrent = gCurrentMap != nullptr;
  // Frees the list and forgets the current mapping before its entry goes.
  FreeMappings();

  BOOLEAN found = FALSE;
  EFI_STATUS status = MapFileSystems(&found);
  if (EFI_ERROR(status)) return status;
  if (hadCurrent) {
    status = FindCurrentMappingAgain();
    if (EFI_ERROR(status)) return status;
  }
  status = MapBlockDevices(&found);
  if (EFI_ERROR(status)) return status;
  return found ? EFI_SUCCESS : EFI_NOT_FOUND;
}
