// Reading the image a full boot path names, and checking that it is an application this
// platform runs before it is loaded.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "boot.h"
#include "efi/file_info.h"
#include "efi/pi_firmware_file.h"
#include "efi/protocol/firmware_volume2.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/simple_file_system.h"
#include "setupra_guids.h"
#include "support/device_path.h"

namespace {

// Reads the image that a full device path names into a pool buffer and accepts it only if its
// headers show an application for this platform. ReadBootImage looks for a firmware volume, then a
// file system, then a Load File device on the path, and the first match picks the reader. That
// choice is final: if the reader fails, its status is returned and no other source is tried. The
// readers fill the outputs only on success, and the buffer then belongs to the caller.
constexpr UINT64 kMaxImageSize = 512ULL * 1024 * 1024;

// Puts the value together from single bytes, low byte first, so it works at odd addresses.
UINT16 Read16(const UINT8 *At) { return static_cast<UINT16>(At[0] | At[1] << 8); }
#ifndef EFI_HOSTED_TARGET
UINT32 Read32(const UINT8 *At) { return Read16(At) | static_cast<UINT32>(Read16(At + 2)) << 16; }
#endif

// A file-path node's name as a NUL-terminated pool copy (the node need not hold a NUL).
CHAR16 *NodeFileName(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // A 14-byte node holds (14 - 4) / 2 = 5 characters; the sixth, zeroed, ends the name.
  const UINTN chars = (DeviceNodeLength(Node) - 4) / sizeof(CHAR16);
  auto *name = static_cast<CHAR16 *>(AllocateZeroPool((chars + 1) * sizeof(CHAR16)));
  if (name) CopyMem(name, reinterpret_cast<const UINT8 *>(Node) + 4, chars * sizeof(CHAR16));
  return name;
}

// Closes its file on every way out of a scope, unless File has been set to null.
struct FileCloser {
  EFI_FILE_PROTOCOL *File = nullptr;
  ~FileCloser() {
    if (File) File->Close(File);
  }
};

EFI_STATUS ReadFromFileSystem(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *Rest, VOID **Buffer, UINTN *Size) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiSimpleFileSystemProtocolGuid, &interface))) return EFI_NOT_FOUND;
  auto *fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(interface);
  FileCloser current;
  EFI_STATUS status = fs->OpenVolume(fs, &current.File);
  if (EFI_ERROR(status)) return status;
  bool any = false;
  // Each file-path node is opened relative to the directory before it, so a path split over
  // several nodes works like one long name.
  for (const auto *node = Rest; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (node->Type != 4 || node->SubType != 4) return EFI_NOT_FOUND;
    PoolPtr<CHAR16> name(NodeFileName(node));
    if (!name) return EFI_OUT_OF_RESOURCES;
    FileCloser next;
    status = current.File->Open(current.File, &next.File, name.Get(), EFI_FILE_MODE_READ, 0);
    if (EFI_ERROR(status)) return status;
    // The parent is closed and the child takes its place. next must then be cleared, or its
    // destructor would close the file now in use.
    current.File->Close(current.File);
    current.File = next.File;
    next.File = nullptr;
    any = true;
  }
  // A path that ends at the volume names no file.
  if (!any) return EFI_NOT_FOUND;
  UINTN infoSize = 0;
  PoolPtr<EFI_FILE_INFO> info;
  status = current.File->GetInfo(current.File, &gEfiFileInfoGuid, &infoSize, nullptr);
  // The call without a buffer should fail and report the size needed. A success here gives nothing
  // to read, so it is turned into an error.
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_DEVICE_ERROR;
  info.Reset(static_cast<EFI_FILE_INFO *>(AllocateZeroPool(infoSize)));
  if (!info) return EFI_OUT_OF_RESOURCES;
  status = current.File->GetInfo(current.File, &gEfiFileInfoGuid, &infoSize, info.Get());
  if (EFI_ERROR(status)) return status;
  if (info->Attribute & EFI_FILE_DIRECTORY) return EFI_NOT_FOUND;
  // Checked before the cast and the allocation, so the size fits UINTN and stays within the limit.
  if (info->FileSize == 0 || info->FileSize > kMaxImageSize) return EFI_LOAD_ERROR;
  UINTN size = static_cast<UINTN>(info->FileSize);
  PoolPtr<UINT8> data(static_cast<UINT8 *>(AllocatePool(size)));
  if (!data) return EFI_OUT_OF_RESOURCES;
  // Read sets size to the bytes it delivered, and that is the size returned.
  status = current.File->Read(current.File, &size, data.Get());
  if (EFI_ERROR(status)) return status;
  *Buffer = data.Release();
  *Size = size;
  return EFI_SUCCESS;
}

EFI_STATUS ReadFromLoadFile(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *FullPath, VOID **Buffer, UINTN *Size) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiLoadFileProtocolGuid, &interface))) return EFI_NOT_FOUND;
  auto *loadFile = static_cast<EFI_LOAD_FILE_PROTOCOL *>(interface);
  auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(FullPath);
  UINTN size = 0;
  // TRUE marks the request as coming from the boot manager. Without a buffer the call only reports
  // the size, so a success here means there is no image.
  EFI_STATUS status = loadFile->LoadFile(loadFile, path, TRUE, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  if (size == 0 || size > kMaxImageSize) return EFI_LOAD_ERROR;
  PoolPtr<UINT8> data(static_cast<UINT8 *>(AllocatePool(size)));
  if (!data) return EFI_OUT_OF_RESOURCES;
  status = loadFile->LoadFile(loadFile, path, TRUE, &size, data.Get());
  if (EFI_ERROR(status)) return status;
  *Buffer = data.Release();
  *Size = size;
  return EFI_SUCCESS;
}

EFI_STATUS ReadFromFirmwareVolume(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *FileNode, VOID **Buffer,
                                  UINTN *Size) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiFirmwareVolume2ProtocolGuid, &interface))) return EFI_NOT_FOUND;
  auto *fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *>(interface);
  EFI_GUID name;
  // The file's GUID follows the 4-byte node header; ReadBootImage has made sure that the node has
  // all 20 bytes.
  CopyMem(&name, reinterpret_cast<const UINT8 *>(FileNode) + 4, sizeof name);
  VOID *data = nullptr;
  UINTN size = 0;
  UINT32 authentication = 0;
  // A null data pointer asks the protocol to allocate the buffer itself.
  EFI_STATUS status = fv->ReadSection(fv, &name, EFI_SECTION_PE32, 0, &data, &size, &authentication);
  if (EFI_ERROR(status)) {
    // A file without a readable PE32 section is read whole. The pointer goes back to null so that
    // ReadFile allocates too.
    data = nullptr;
    size = 0;
    EFI_FV_FILETYPE type = 0;
    EFI_FV_FILE_ATTRIBUTES attributes = 0;
    status = fv->ReadFile(fv, &name, &data, &size, &type, &attributes, &authentication);
  }
  if (EFI_ERROR(status)) return status;
  *Buffer = data;
  *Size = size;
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN IsPathOfThisApplication(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (!Path || !GetDevicePathSize(Path)) return FALSE;
  // LocateDevicePath moves only this local pointer, to the node behind the volume. That must be a
  // firmware file node carrying this application's GUID.
  auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE fv = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiFirmwareVolume2ProtocolGuid, &remaining, &fv))) return FALSE;
  return !IsEndEntireNode(remaining) && remaining->Type == 4 && remaining->SubType == 6 &&
         DeviceNodeLength(remaining) >= 20 &&
         CompareMem(reinterpret_cast<const UINT8 *>(remaining) + 4, &gSetupraFileGuid, sizeof(EFI_GUID)) == 0;
}

BOOLEAN IsBootableImage(const VOID *Buffer, UINTN Size) {
  const auto *b = static_cast<const UINT8 *>(Buffer);
  if (!b) return FALSE;
#ifdef EFI_HOSTED_TARGET
  // The hosted platform's images are ELF shared objects for x86-64; whether one is an
  // application is known once it is loaded.
  return Size > 64 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F' && b[4] == 2 && Read16(b + 18) == 62;
#else
  // The header offset is read from bytes 0x3C to 0x3F, so at least 64 bytes are needed.
  if (Size <= 63 || Read16(b) != 0x5A4D) return FALSE;
  const UINT64 pe = Read32(b + 0x3C);
  // The first test keeps the subtraction from wrapping. The 264 bytes cover each read below, the
  // furthest ending at 24 + 68 + 2 = 94.
  if (pe >= Size || Size - pe < 264) return FALSE;
  const UINT8 *h = b + pe;
  if (Read32(h) != 0x00004550) return FALSE;
  const UINT16 machine = Read16(h + 4);
  const UINT16 magic = Read16(h + 24);
  // The subsystem has the same offset in PE32 and PE32+ headers, so it can be read before the
  // magic is checked.
  const UINT16 subsystem = Read16(h + 24 + 68);
  // Accepts PE32 or PE32+ for EFI byte code or AArch64. Subsystem 10 is an EFI application, so
  // drivers are refused.
  return (magic == 0x10B || magic == 0x20B) && (machine == 0xEBC || machine == 0xAA64) && subsystem == 10;
#endif
}

EFI_STATUS ReadBootImage(const EFI_DEVICE_PATH_PROTOCOL *FullPath, VOID **Buffer, UINTN *Size) {
  *Buffer = nullptr;
  *Size = 0;
  // LocateDevicePath moves rest forward, so each later attempt sets it back to FullPath.
  auto *rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(FullPath);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = EFI_NOT_FOUND;
  if (!EFI_ERROR(gBS->LocateDevicePath(&gEfiFirmwareVolume2ProtocolGuid, &rest, &handle)) &&
      !IsEndEntireNode(rest) && rest->Type == 4 && rest->SubType == 6 && DeviceNodeLength(rest) >= 20) {
    status = ReadFromFirmwareVolume(handle, rest, Buffer, Size);
  } else if (rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(FullPath),
             !EFI_ERROR(gBS->LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &rest, &handle))) {
    status = ReadFromFileSystem(handle, rest, Buffer, Size);
  } else if (rest = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(FullPath),
             !EFI_ERROR(gBS->LocateDevicePath(&gEfiLoadFileProtocolGuid, &rest, &handle))) {
    status = ReadFromLoadFile(handle, FullPath, Buffer, Size);
  }
  if (EFI_ERROR(status)) return status;
  // A rejected image is freed here, so on failure the caller has nothing to release.
  if (!IsBootableImage(*Buffer, *Size)) {
    FreePool(*Buffer);
    *Buffer = nullptr;
    *Size = 0;
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}
