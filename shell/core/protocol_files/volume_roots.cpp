// Volume roots and files named by device paths.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "base/string.h"
#include "efi/protocol/file.h"
#include "efi/protocol/simple_file_system.h"
#include "shell/console_files.h"
#include "shell/mappings.h"
#include "shell/protocol_files.h"
#include "support/device_path.h"

namespace {

// Opens volumes through their Simple File System protocol, and files by walking the file-path
// nodes that follow the volume part of a device path. A device path is first resolved to a handle,
// the handle's volume is opened, and the root is recorded with the volume's mapping names. Opening
// a file then goes one node at a time, holding one open directory and closing it once the next
// open has been tried. The public functions null the caller's handle first, so a failure never
// leaves an old value there.
BOOLEAN IsFilePathNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_FILEPATH_DP;
}

// The node's path name as an aligned, terminated pool copy (nodes sit at any address and
// need not end in a NUL).
CHAR16 *PathNameOf(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  UINTN bytes = DeviceNodeLength(Node) - SIZE_OF_FILEPATH_DEVICE_PATH;
  // The extra zeroed element is the terminator: 8 bytes of name give 4 + 1 characters.
  CHAR16 *name = AllocateZeroPoolOf<CHAR16>(bytes / sizeof(CHAR16) + 1);
  if (name == nullptr) return nullptr;
  CopyMem(name, reinterpret_cast<const UINT8 *>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH, bytes);
  return name;
}

}  // namespace

EFI_STATUS EFIAPI ShellOpenRootByHandle(EFI_HANDLE DeviceHandle, SHELL_FILE_HANDLE *FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, &interface))) {
    return EFI_NOT_FOUND;
  }
  // The device path is fetched before the volume is opened, so this failure leaves no open root
  // behind.
  EFI_DEVICE_PATH_PROTOCOL *devicePath = GetHandleDevicePath(DeviceHandle);
  if (devicePath == nullptr) return EFI_NOT_FOUND;
  auto *fileSystem = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface);
  EFI_FILE_PROTOCOL *root = nullptr;
  EFI_STATUS status = fileSystem->OpenVolume(fileSystem, &root);
  if (EFI_ERROR(status)) return status;
  // The path table keeps its own copy of the names.
  PoolPtr<CHAR16> names(MappingNamesOf(devicePath));
  RememberFilePath(root, names.Get());
  *FileHandle = root;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellOpenRoot(EFI_DEVICE_PATH_PROTOCOL *DevicePath, SHELL_FILE_HANDLE *FileHandle) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (DevicePath == nullptr) return EFI_NOT_FOUND;
  // LocateDevicePath advances the pointer it is given, so a local copy takes the change.
  EFI_DEVICE_PATH_PROTOCOL *remaining = DevicePath;
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &remaining, &handle))) return EFI_NOT_FOUND;
  return ShellOpenRootByHandle(handle, FileHandle);
}

EFI_STATUS OpenFileByDevicePath(EFI_DEVICE_PATH_PROTOCOL *DevicePath, SHELL_FILE_HANDLE *FileHandle,
                                UINT64 OpenMode, UINT64 Attributes) {
  if (FileHandle == nullptr) return EFI_INVALID_PARAMETER;
  *FileHandle = nullptr;
  if (GetDevicePathSize(DevicePath) == 0) return EFI_INVALID_PARAMETER;
  SHELL_FILE_HANDLE root = nullptr;
  EFI_STATUS status = ShellOpenRoot(DevicePath, &root);
  if (EFI_ERROR(status)) return status;
  // The names are copied while the root is open, because the walk closes it before the final
  // handle is recorded.
  PoolPtr<CHAR16> names(StrDuplicate(FilePathOfHandle(static_cast<EFI_FILE_PROTOCOL *>(root))));
  EFI_DEVICE_PATH_PROTOCOL *node = DevicePath;
  EFI_HANDLE volume = nullptr;
  // The lookup is repeated for its effect on node, which moves past the volume's part to the first
  // node still to be opened.
  gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &node, &volume);

  auto *current = static_cast<EFI_FILE_PROTOCOL *>(root);
  const BOOLEAN create = (OpenMode & EFI_FILE_MODE_CREATE) != 0;
  for (; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (!IsFilePathNode(node)) {
      ShellCloseFile(current);
      return EFI_UNSUPPORTED;
    }
    PoolPtr<CHAR16> name(PathNameOf(node));
    if (!name) {
      ShellCloseFile(current);
      return EFI_OUT_OF_RESOURCES;
    }
    // An empty name names the directory in hand.
    if (name[0] == 0) continue;
    const BOOLEAN last = IsEndEntireNode(StepToNextNode(node));
    EFI_FILE_PROTOCOL *next = nullptr;
    // Only the last node gets the caller's mode and attributes. For nodes "EFI", "tools", "a.efi"
    // opened with create, the first two are tried without the create bit.
    if (last) {
      status = current->Open(current, &next, name.Get(), OpenMode, Attributes);
    } else {
      // Without the create bit, this attempt cannot make a plain file where a directory belongs.
      status = current->Open(current, &next, name.Get(), OpenMode & ~EFI_FILE_MODE_CREATE, 0);
      // A directory on the way that is missing is created as a directory.
      if (EFI_ERROR(status) && create) {
        status = current->Open(current, &next, name.Get(), OpenMode, EFI_FILE_DIRECTORY);
      }
    }
    // The parent is closed before the status is looked at, so success and failure both release it.
    ShellCloseFile(current);
    if (EFI_ERROR(status)) return status;
    current = next;
  }
  // A path with no named node ends at the root, which ShellOpenRootByHandle has already recorded.
  if (current != root) RememberFilePath(current, names.Get());
  *FileHandle = current;
  return EFI_SUCCESS;
}
