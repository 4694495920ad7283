// The Shell protocol's mapping members: device path of a name, names of a device path,
// and defining or deleting a name.
#include "base/globals.h"
#include "base/guards.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/simple_file_system.h"
#include "shell/mappings.h"
#include "shell/shell_info.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// The length test comes first because an empty text has no last character to look at.
BOOLEAN EndsWithColon(const CHAR16 *Text) {
  UINTN length = StrLen(Text);
  return length > 0 && Text[length - 1] == u':';
}

// LocateDevicePath advances the pointer it is given, so it works on a local one and the caller's
// path stays put. What remains of the path is not looked at: a path that goes on below the device,
// say to a file, passes too.
BOOLEAN LeadsToHandleWith(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const EFI_GUID &Protocol) {
  auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(DevicePath);
  EFI_HANDLE handle = nullptr;
  return !EFI_ERROR(gBS->LocateDevicePath(&Protocol, &remaining, &handle));
}

}  // namespace

// Names are stored with their colon, so "fs0" and "fs0:" both look up "fs0:". The returned path
// still belongs to the map entry and ends with it when the mapping is removed.
const EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromMap(const CHAR16 *Mapping) {
  if (Mapping == nullptr) return nullptr;
  PoolPtr<CHAR16> name(AppendFormatted(nullptr, u"%s%s", Mapping, EndsWithColon(Mapping) ? u"" : u":"));
  if (!name) return nullptr;
  MapEntry *entry = FindMapEntry(name.Get());
  return entry != nullptr ? entry->DevicePath : nullptr;
}

// Joins the matching names in list order, as in "FS0:;BLK2:". The caller owns the text; null means
// an empty path, no match or no memory.
CHAR16 *MappingNamesOf(const EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (GetDevicePathSize(DevicePath) == 0) return nullptr;
  CHAR16 *names = nullptr;
  for (MapEntry &entry : Mappings()) {
    if (CompareDevicePathsByText(&entry.DevicePath, &DevicePath) != 0) continue;
    CHAR16 *longer = AppendFormatted(names, u"%s%s", names != nullptr ? u";" : u"", entry.Name);
    // The longer text is an allocation of its own, so the previous one goes whether or not the
    // append worked.
    FreePool(names);
    if (longer == nullptr) return nullptr;
    names = longer;
  }
  return names;
}

// On a match the caller's pointer is moved to the end node of its path; without one it is left
// untouched.
const CHAR16 *EFIAPI ShellGetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  if (DevicePath == nullptr) return nullptr;
  CHAR16 *names = MappingNamesOf(*DevicePath);
  if (names == nullptr) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *node = *DevicePath;
  while (!IsEndEntireNode(node)) node = StepToNextNode(node);
  *DevicePath = node;
  // The queue owns the names only once it has accepted them, so a refused text is freed here.
  CHAR16 *queued = QueueForRelease(names);
  if (queued == nullptr) FreePool(names);
  return queued;
}

// A null DevicePath deletes the mapping. Otherwise the name is defined anew, and "path" is not
// extended for it.
EFI_STATUS EFIAPI ShellSetMap(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, const CHAR16 *Mapping) {
  if (Mapping == nullptr || !EndsWithColon(Mapping)) return EFI_INVALID_PARAMETER;
  if (DevicePath == nullptr) {
    MapEntry *entry = FindMapEntry(Mapping);
    if (entry == nullptr) return EFI_NOT_FOUND;
    RemoveMapping(entry);
    return EFI_SUCCESS;
  }
  if (!LeadsToHandleWith(DevicePath, gEfiSimpleFileSystemProtocolGuid) &&
      !LeadsToHandleWith(DevicePath, gEfiBlockIoProtocolGuid)) {
    return EFI_INVALID_PARAMETER;
  }
  // RemoveMapping ignores null, so a new name needs no test of its own. Replacing the current
  // mapping leaves no current one.
  RemoveMapping(FindMapEntry(Mapping));
  return AddMapping(Mapping, DevicePath, FALSE);
}
