// The Shell protocol's current-directory members.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "shell/mapping_list.h"
#include "shell/path_text.h"
#include "shell/shell_info.h"
#include "shell/shell_protocol.h"

namespace {

// A new pool text: First followed by Second (either may be null).
CHAR16 *Join(const CHAR16 *First, const CHAR16 *Second) {
  // A null text counts as length 0 and copies nothing. The extra zeroed character ends the result.
  UINTN first = StrLen(First);
  UINTN second = StrLen(Second);
  CHAR16 *text = AllocateZeroPoolOf<CHAR16>(first + second + 1);
  if (text == nullptr) return nullptr;
  CopyMem(text, First, first * sizeof(CHAR16));
  CopyMem(text + first, Second, second * sizeof(CHAR16));
  return text;
}

// Appends Text to the mapping's current directory.
EFI_STATUS AppendToDirectory(MapEntry &Map, const CHAR16 *Text) {
  // The old directory is read by the join, so it is freed only afterwards; when memory runs out it
  // stays as it was.
  CHAR16 *joined = Join(Map.CurrentDirectory, Text);
  if (joined == nullptr) return EFI_OUT_OF_RESOURCES;
  FreePool(Map.CurrentDirectory);
  Map.CurrentDirectory = joined;
  return EFI_SUCCESS;
}

// The root "\" becomes an empty text, so a mapping at its root shows as "FS0:" alone. Deeper
// directories are stored without a final backslash.
VOID DropTrailingBackslash(MapEntry &Map) {
  UINTN length = StrLen(Map.CurrentDirectory);
  if (length > 0 && Map.CurrentDirectory[length - 1] == u'\\') Map.CurrentDirectory[length - 1] = u'\0';
}

}  // namespace

// Without a mapping the answer is the "cwd" variable. With one, it is built from the entry, whose
// name already carries the colon: "FS0:" and "\efi" give "FS0:\efi".
const CHAR16 *EFIAPI ShellGetCurDir(const CHAR16 *FileSystemMapping) {
  if (Mappings().IsEmpty()) return nullptr;
  if (FileSystemMapping == nullptr) return ShellGetEnv(u"cwd");
  MapEntry *map = FindMapEntry(FileSystemMapping);
  if (map == nullptr) return nullptr;
  return QueueForRelease(Join(map->Name, map->CurrentDirectory));
}

// Dir may carry its own mapping, rely on the current one, or belong to the mapping in FileSystem.
// Only the first form changes which mapping is current.
EFI_STATUS EFIAPI ShellSetCurDir(const CHAR16 *FileSystem, const CHAR16 *Dir) {
  if (Dir == nullptr) return EFI_INVALID_PARAMETER;
  if (Mappings().IsEmpty()) return EFI_NOT_FOUND;
  PoolPtr<CHAR16> copy(StrDuplicate(Dir));
  if (!copy) return EFI_OUT_OF_RESOURCES;
  // Done on the copy before any test, so the code below meets only backslashes and resolved ".."
  // steps.
  NormalizePath(copy.Get());
  UINTN length = StrLen(copy.Get());

  MapEntry *map = nullptr;
  if (FileSystem == nullptr) {
    const CHAR16 *colon = StrChr(copy.Get(), u':');
    if (colon != nullptr) {
      // For "fs0:\efi" the colon is at index 3, so the name is the first 4 characters, "fs0:", and
      // "\efi" is left as the directory.
      UINTN name_length = static_cast<UINTN>(colon - copy.Get()) + 1;
      PoolPtr<CHAR16> name(AllocateZeroPoolOf<CHAR16>(name_length + 1));
      if (!name) return EFI_OUT_OF_RESOURCES;
      CopyMem(name.Get(), copy.Get(), name_length * sizeof(CHAR16));
      map = FindMapEntry(name.Get());
      if (map == nullptr) return EFI_NOT_FOUND;
      gCurrentMap = map;
      // A bare "fs0:" switches to the mapping and keeps the directory it had; text after the colon
      // replaces that directory.
      bool only_name = copy[length - 1] == u':';
      if (!only_name) {
        FreePool(map->CurrentDirectory);
        map->CurrentDirectory = nullptr;
      }
      if (length > name_length) {
        EFI_STATUS status = AppendToDirectory(*map, copy.Get() + name_length);
        if (EFI_ERROR(status)) return status;
      }
    } else {
      map = gCurrentMap;
      if (map == nullptr) return EFI_NOT_FOUND;
      FreePool(map->CurrentDirectory);
      // Cleared because the helper appends: from null, the new text becomes the whole directory.
      map->CurrentDirectory = nullptr;
      EFI_STATUS status = AppendToDirectory(*map, copy.Get());
      if (EFI_ERROR(status)) return status;
    }
  } else {
    // The mapping is already given by FileSystem, so a second one inside Dir is refused.
    if (StrChr(copy.Get(), u':') != nullptr) return EFI_INVALID_PARAMETER;
    map = FindMapEntry(FileSystem);
    if (map == nullptr) return EFI_INVALID_PARAMETER;
    // Stored directories start at the root here: "efi\boot" is kept as "\efi\boot". The join comes
    // before the free, so a failure keeps the old directory.
    CHAR16 *directory = Join(copy[0] == u'\\' ? nullptr : u"\\", copy.Get());
    if (directory == nullptr) return EFI_OUT_OF_RESOURCES;
    FreePool(map->CurrentDirectory);
    map->CurrentDirectory = directory;
  }
  DropTrailingBackslash(*map);

  // "cwd" mirrors the current mapping alone, so a change to another one leaves it as it is.
  if (map != gCurrentMap) return EFI_SUCCESS;
  PoolPtr<CHAR16> cwd(Join(map->Name, map->CurrentDirectory));
  if (!cwd) return EFI_OUT_OF_RESOURCES;
  // Written through SetShellVariable because ShellSetEnv refuses "cwd" as a read-only name.
  return SetShellVariable(u"cwd", cwd.Get(), TRUE);
}
