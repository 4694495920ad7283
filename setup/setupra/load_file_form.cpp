/*
 * Turns a Load File handle into a path that can be booted. A first call without a buffer asks what
 * the device has: EFI_BUFFER_TOO_SMALL means a program to be read later, so the handle's own path
 * is the answer, while EFI_WARN_FILE_SYSTEM means a disk image, which is loaded into reserved
 * pages and then looked for as a RAM disk among the Block I/O handles. gRamDisks ties the two
 * directions together: an image is entered before it is loaded, and DestroyRamDiskOf acts only on
 * a disk whose start address is entered there.
 */
#include "load_file_form.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "boot.h"
#include "device_path_instances.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/ram_disk.h"
#include "support/device_path.h"

namespace {

// The pages of the RAM disks this run filled, so that no address read from a stored
// path is ever freed.
struct RamDiskPages {
  EFI_PHYSICAL_ADDRESS Base;
  UINTN Pages;
};
constexpr UINTN kMaxRamDisks = 8;
// A slot with Pages 0 is free. With all eight in use RememberPages fails, and a further image is
// refused before it is loaded.
RamDiskPages gRamDisks[kMaxRamDisks];

bool RememberPages(EFI_PHYSICAL_ADDRESS Base, UINTN Pages) {
  for (RamDiskPages &slot : gRamDisks) {
    if (slot.Pages) continue;
    slot = {Base, Pages};
    return true;
  }
  return false;
}

// Only the exact start address matches, not one inside a disk.
RamDiskPages *PagesAt(UINT64 Base) {
  for (RamDiskPages &slot : gRamDisks)
    if (slot.Pages && slot.Base == Base) return &slot;
  return nullptr;
}

// The RAM-disk node of a full path, or NULL.
const EFI_DEVICE_PATH_PROTOCOL *RamDiskNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // A full RAM-disk node has 38 bytes: header 4, start 8, end 8, type GUID 16, instance 2. The
  // length test keeps the later read of the start address inside the node.
  for (const auto *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node))
    if (node->Type == 4 && node->SubType == 9 && DeviceNodeLength(node) >= 38) return node;
  return nullptr;
}

VOID DestroyRamDisk(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  UINT64 start = 0;
  // The start address lies behind the 4-byte header and may be unaligned, hence the copy.
  CopyMem(&start, reinterpret_cast<const UINT8 *>(Node) + 4, 8);
  RamDiskPages *pages = PagesAt(start);
  if (!pages) return;
  // Bytes from the start of the path through the RAM-disk node. A file node behind it is cut off
  // and replaced by an end node, because the disk is registered under its own path without the
  // file.
  const UINTN head = static_cast<UINTN>(reinterpret_cast<const UINT8 *>(StepToNextNode(Node)) -
                                        reinterpret_cast<const UINT8 *>(Path));
  PoolPtr<UINT8> upTo(static_cast<UINT8 *>(AllocatePool(head + END_DEVICE_PATH_LENGTH)));
  if (upTo) {
    CopyMem(upTo.Get(), Path, head);
    WriteEndEntireNode(upTo.Get() + head);
    VOID *interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiRamDiskProtocolGuid, nullptr, &interface)) && interface)
      static_cast<EFI_RAM_DISK_PROTOCOL *>(interface)->Unregister(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(upTo.Get()));
  }
  gBS->FreePages(pages->Base, pages->Pages);
  *pages = {};
}

// The removable-media path of the RAM disk a Load File handle made: a Block I/O device
// whose path runs through the Load File device to a RAM-disk node.
EFI_DEVICE_PATH_PROTOCOL *RamDiskBootPath(const EFI_DEVICE_PATH_PROTOCOL *LoadFilePath) {
  const UINTN prefix = InstanceNodeBytes(LoadFilePath);
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiBlockIoProtocolGuid, nullptr, &count, handles.Receive())))
    return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
    // The path must be strictly longer than the prefix, so that there is a node to look at behind
    // it.
    if (!path || InstanceNodeBytes(path) <= prefix || CompareMem(path, LoadFilePath, prefix) != 0) continue;
    const auto *next = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<const UINT8 *>(path) + prefix);
    if (next->Type != 4 || next->SubType != 9) continue;
    // The disk's path goes back through the general expansion, which adds the removable-media
    // file; a null Previous asks for the first result.
    EFI_DEVICE_PATH_PROTOCOL *full = ExpandLoadOptionPath(path, nullptr);
    if (full) return full;
  }
  return nullptr;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *ExpandLoadFileForm(EFI_HANDLE Handle, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiLoadFileProtocolGuid, &interface)) || !interface) return nullptr;
  auto *loadFile = static_cast<EFI_LOAD_FILE_PROTOCOL *>(interface);
  UINTN size = 0;
  EFI_STATUS status =
      loadFile->LoadFile(loadFile, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), TRUE, &size, nullptr);
  const EFI_DEVICE_PATH_PROTOCOL *own = GetHandleDevicePath(Handle);
  if (status == EFI_BUFFER_TOO_SMALL) return own ? DuplicateDevicePath(own) : nullptr;
  if (status != EFI_WARN_FILE_SYSTEM || size == 0 || !own) return nullptr;
  // Rounds up: an image of 4097 bytes takes 2 pages.
  const UINTN pages = EFI_SIZE_TO_PAGES(size);
  EFI_PHYSICAL_ADDRESS base = 0;
  if (EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiReservedMemoryType, pages, &base))) return nullptr;
  if (!RememberPages(base, pages)) {
    gBS->FreePages(base, pages);
    return nullptr;
  }
  status = loadFile->LoadFile(loadFile, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), TRUE, &size,
                              reinterpret_cast<VOID *>(static_cast<UINTN>(base)));
  if (EFI_ERROR(status) && status != EFI_WARN_FILE_SYSTEM) {
    gBS->FreePages(base, pages);
    *PagesAt(base) = {};
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *boot = RamDiskBootPath(own);
  if (!boot) {
    // No disk appeared from the image: give its pages back.
    RamDiskPages *slot = PagesAt(base);
    gBS->FreePages(base, pages);
    if (slot) *slot = {};
  }
  return boot;
}

// The path itself stays with the caller. Null, or a path without a RAM-disk node, is ignored.
VOID DestroyRamDiskOf(const EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  if (!FullPath) return;
  const EFI_DEVICE_PATH_PROTOCOL *node = RamDiskNode(FullPath);
  if (node) DestroyRamDisk(FullPath, node);
}
