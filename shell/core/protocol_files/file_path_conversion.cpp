// Shell file names to device paths and back.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/simple_file_system.h"
#include "shell/mapping_list.h"
#include "shell/mappings.h"
#include "shell/path_text.h"
#include "shell/protocol_files.h"
#include "shell/shell_protocol.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// Converts between shell names such as "fs0:\efi\x" and device paths, with the mapping list as the
// bridge. Going to a device path, a relative name is first completed from the current directory,
// then the mapping is looked up and the rest becomes a file-path node on that volume. Going back,
// the firmware finds the volume, a mapping on the same volume gives the prefix, and the remaining
// nodes are joined as text. Returned buffers are allocated from pool and belong to the caller.
EFI_HANDLE FileSystemHandleOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &remaining, &handle))) return nullptr;
  return handle;
}

// A full name (with a mapping): the volume's device path and one file-path node of the
// rest, used as it stands.
EFI_DEVICE_PATH_PROTOCOL *DevicePathOfFullName(const CHAR16 *Path) {
  const CHAR16 *colon = StrChr(Path, u':');
  // The length includes the colon: "fs0:\efi" gives 4, so the mapping is "fs0:" and the file part
  // "\efi". The caller must have checked that a colon exists.
  UINTN nameLength = static_cast<UINTN>(colon - Path) + 1;
  PoolPtr<CHAR16> mapping(AllocateZeroPoolOf<CHAR16>(nameLength + 1));
  if (!mapping) return nullptr;
  CopyMem(mapping.Get(), Path, nameLength * sizeof(CHAR16));
  const EFI_DEVICE_PATH_PROTOCOL *mapped = ShellGetDevicePathFromMap(mapping.Get());
  if (mapped == nullptr) return nullptr;
  EFI_HANDLE volume = FileSystemHandleOf(mapped);
  if (volume == nullptr) return nullptr;
  return MakeFilePathForHandle(volume, colon + 1);
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromFilePath(const CHAR16 *Path) {
  if (Path == nullptr) return nullptr;
  if (StrChr(Path, u':') != nullptr) return DevicePathOfFullName(Path);

  const CHAR16 *cwd = ShellGetCurDir(nullptr);
  if (cwd == nullptr) return nullptr;
  PoolPtr<CHAR16> full(AppendFormatted(nullptr, u"%s\\", cwd));
  if (!full) return nullptr;
  if (Path[0] == u'\\') {
    // From the current mapping's root: fs0:\efi\ walks up to fs0:\ .
    while (DropLastPathComponent(full.Get())) {
    }
    // The root text already ends in '\', so the leading one is skipped: "fs0:\" and "\boot" join
    // to "fs0:\boot".
    ++Path;
  }
  PoolPtr<CHAR16> joined(AppendFormatted(full.Get(), u"%s", Path));
  // DevicePathOfFullName computes with the colon's address, so a current directory without a
  // mapping has to stop here.
  if (!joined || StrChr(joined.Get(), u':') == nullptr) return nullptr;
  return DevicePathOfFullName(joined.Get());
}

CHAR16 *EFIAPI ShellGetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (GetDevicePathSize(Path) == 0) return nullptr;
  EFI_DEVICE_PATH_PROTOCOL *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE volume = nullptr;
  // On success remaining points past the volume's part, so the loop below sees just the file
  // nodes.
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &remaining, &volume))) return nullptr;
  const MapEntry *mapping = nullptr;
  for (const MapEntry &entry : Mappings()) {
    // Volumes are compared by handle and not by path bytes. The first match wins when several
    // mappings name one volume.
    if (FileSystemHandleOf(entry.DevicePath) == volume) {
      mapping = &entry;
      break;
    }
  }
  if (mapping == nullptr) return nullptr;
  PoolPtr<CHAR16> text(StrDuplicate(mapping->Name));
  if (!text) return nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = remaining; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP) return nullptr;
    UINTN bytes = DeviceNodeLength(node) - SIZE_OF_FILEPATH_DEVICE_PATH;
    // The extra zeroed character ends the text even if the node carries no NUL.
    PoolPtr<CHAR16> piece(AllocateZeroPoolOf<CHAR16>(bytes / sizeof(CHAR16) + 1));
    if (!piece) return nullptr;
    CopyMem(piece.Get(), reinterpret_cast<const UINT8 *>(node) + SIZE_OF_FILEPATH_DEVICE_PATH, bytes);
    UINTN length = StrLen(text.Get());
    // A '\' is added only where neither side has one: "fs0:" and "efi" become "fs0:\efi", while
    // "fs0:" and "\efi" are joined directly.
    BOOLEAN separator = !(length > 0 && text[length - 1] == u'\\') && piece[0] != u'\\';
    CHAR16 *longer = AppendFormatted(text.Get(), u"%s%s", separator ? u"\\" : u"", piece.Get());
    if (longer == nullptr) return nullptr;
    text.Reset(longer);
  }
  return text.Release();
}
