// Short-form boot paths made full: a whole device (its removable-media file), a
// hard-drive partition (through the "HDDP" cache), a file path alone, a URI, a USB
// device by class or WWID, a firmware-volume file, a file system or a Load File device.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "boot.h"
#include "connect.h"
#include "device_path_instances.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/firmware_volume2.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/pci_io.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/usb_io.h"
#include "hard_drive_cache.h"
#include "load_file_form.h"
#include "support/device_path.h"

namespace {

// Visits each full path in turn; the visitor returns TRUE to stop the walk (and then
// keeps the path), FALSE to go on (the path is freed).
struct PathVisitor {
  // The result of the call before, or null to get the first full path.
  const EFI_DEVICE_PATH_PROTOCOL *Previous;
  bool SeenPrevious;
  // Pool memory handed to the caller; stays null when the walk ends without a stop.
  EFI_DEVICE_PATH_PROTOCOL *Result;
  // Nested Walk calls now running.
  UINTN Depth;
};

// Takes ownership of Path. With Previous set, paths are dropped up to and including the one equal
// to it, and the next is kept: for A, B, C and Previous B, A and B are freed and C is the result.
// If Previous does not turn up again, no path is kept.
bool Offer(PathVisitor *V, EFI_DEVICE_PATH_PROTOCOL *Path) {
  // A candidate that could not be built arrives as null and is simply passed over.
  if (!Path) return false;
  if (!V->Previous || V->SeenPrevious) {
    V->Result = Path;
    return true;
  }
  if (DevicePathsEqual(Path, V->Previous)) V->SeenPrevious = true;
  // Building the candidate may have loaded a RAM disk. It must go before the path is freed,
  // because its address is read from the path.
  DestroyRamDiskOf(Path);
  FreePool(Path);
  return false;
}

// Declared early because WalkHardDrive and WalkUsb replace a short form with a real path and walk
// the result again.
bool Walk(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *Path);

bool HasProtocol(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID **Interface = nullptr) {
  VOID *interface = nullptr;
  bool found = !EFI_ERROR(gBS->HandleProtocol(Handle, &Protocol, &interface));
  // Written on failure as well, so a caller's old pointer does not survive.
  if (Interface) *Interface = interface;
  return found;
}

// The handle the path reaches for Protocol, and what is left of the path.
EFI_HANDLE Reach(const EFI_GUID &Protocol, const EFI_DEVICE_PATH_PROTOCOL *Path,
                 const EFI_DEVICE_PATH_PROTOCOL **Remaining) {
  // LocateDevicePath picks the handle matching the most leading nodes and moves this pointer to
  // the first unmatched node. A success may therefore be a partial match; callers that need an
  // exact one test that the rest is an end node. Remaining is left untouched on failure.
  auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&Protocol, &remaining, &handle))) return nullptr;
  if (Remaining) *Remaining = remaining;
  return handle;
}

EFI_DEVICE_PATH_PROTOCOL *WithDefaultFile(EFI_HANDLE FileSystem) {
  return MakeFilePathForHandle(FileSystem, kRemovableMediaFile);
}

// The prefix is compared without its end node, so a path equal to the prefix also counts. Size 0
// is ruled out first, since the subtraction would wrap.
bool PathBeginsWith(const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *Prefix) {
  const UINTN prefix = InstanceNodeBytes(Prefix);
  const UINTN size = GetDevicePathSize(Path);
  return size && size - END_DEVICE_PATH_LENGTH >= prefix && CompareMem(Path, Prefix, prefix) == 0;
}

// Removable-media form: the default file of the file system the path reaches, else of
// every file system found below the block device.
bool WalkRemovableMedia(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *rest = nullptr;
  EFI_HANDLE fs = Reach(gEfiSimpleFileSystemProtocolGuid, Path, &rest);
  // The path ends exactly at a file system, so this is the only candidate and the search below is
  // skipped. A rest that is not the end would mean a file system further up the path.
  if (fs && IsEndEntireNode(rest)) return Offer(V, WithDefaultFile(fs));
  EFI_HANDLE block = Reach(gEfiBlockIoProtocolGuid, Path, &rest);
  if (block) {
    // Connecting recursively lets partition and file-system drivers attach below the disk. The
    // handle list must be fetched afterwards, or their file systems would be missing from it.
    gBS->ConnectController(block, nullptr, nullptr, TRUE);
    VOID *interface = nullptr;
    if (HasProtocol(block, gEfiBlockIoProtocolGuid, &interface)) {
      // A first read makes some devices notice a medium that changed.
      auto *io = static_cast<EFI_BLOCK_IO_PROTOCOL *>(interface);
      // Sizes of 0 or above 64 KiB skip the read. The data and the read's status are not used.
      if (io->Media && io->Media->BlockSize && io->Media->BlockSize <= 0x10000) {
        PoolPtr<UINT8> block0(static_cast<UINT8 *>(AllocatePool(io->Media->BlockSize)));
        if (block0) io->ReadBlocks(io, io->Media->MediaId, 0, io->Media->BlockSize, block0.Get());
      }
    }
  }
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return false;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
    // A disk with two file systems gives two candidates in handle order, which a caller reaches
    // one after the other through Previous.
    if (path && PathBeginsWith(path, Path) && Offer(V, WithDefaultFile(handles[i]))) return true;
  }
  return false;
}

// Nodes after Node, as a path of their own.
EFI_DEVICE_PATH_PROTOCOL *After(const EFI_DEVICE_PATH_PROTOCOL *Node) { return DuplicateDevicePath(StepToNextNode(Node)); }

// Prefix's nodes followed by the nodes after Node in another path.
EFI_DEVICE_PATH_PROTOCOL *Join(const EFI_DEVICE_PATH_PROTOCOL *Prefix, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // Node itself is left out, because Prefix already ends in the real device it stands for: a
  // prefix ending in HD(1) and the short form HD(1)/File give one path with a single HD(1) before
  // the file.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> rest(After(Node));
  return rest ? AppendDevicePath(Prefix, rest.Get()) : nullptr;
}

// Each instance that reaches the partition, joined with what follows the short form,
// walked again: the visitor learns where it stopped through the cache.
bool WalkHardDrive(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *ShortForm) {
  if (V->Previous) return false;  // one candidate only
  EFI_DEVICE_PATH_PROTOCOL *partition = FindPartitionForShortForm(ShortForm);
  if (!partition) return false;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> full(Join(partition, ShortForm));
  FreePool(partition);
  // The full path is classified afresh: with nothing after the partition it gets the
  // removable-media file, with a file behind it WalkSingle takes it as it is.
  return full && Walk(V, full.Get());
}

// Builds one candidate for each file system with a path, without checking that the file exists
// there. A caller whose boot fails moves on by passing the result back as Previous.
bool WalkFilePath(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *ShortForm) {
  ConnectEverything();
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return false;
  // Removable media first, then fixed media, then file systems without Block I/O.
  for (int pass = 0; pass < 3; ++pass) {
    // Every pass goes over all handles but takes one kind. With handles fixed, no Block I/O,
    // removable, the offers come in the order third, first, second.
    for (UINTN i = 0; i < count; ++i) {
      VOID *interface = nullptr;
      const bool block = HasProtocol(handles[i], gEfiBlockIoProtocolGuid, &interface);
      const bool removable = block && static_cast<EFI_BLOCK_IO_PROTOCOL *>(interface)->Media->RemovableMedia;
      const int kind = !block ? 2 : removable ? 0 : 1;
      if (kind != pass) continue;
      const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
      if (path && Offer(V, AppendDevicePath(path, ShortForm))) return true;
    }
  }
  return false;
}

// Asks each Load File handle in turn; one that cannot serve the URI yields null and is passed
// over. Asking can load a whole disk image, even for candidates before Previous, which Offer then
// destroys.
bool WalkUri(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *ShortForm) {
  ConnectEverything();
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiLoadFileProtocolGuid, nullptr, &count, handles.Receive())))
    return false;
  for (UINTN i = 0; i < count; ++i)
    if (Offer(V, ExpandLoadFileForm(handles[i], ShortForm))) return true;
  return false;
}

// Finds the first USB class (15) or USB WWID (16) node, which need not be the first node of the
// path.
const EFI_DEVICE_PATH_PROTOCOL *FindUsbNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (const auto *node = Path; !IsEndEntireNode(node); node = StepToNextNode(node))
    if (node->Type == 3 && (node->SubType == 15 || node->SubType == 16)) return node;
  return nullptr;
}

#pragma pack(push, 1)
// A VendorId or ProductId of 0xFFFF and a class, subclass or protocol of 0xFF match any device.
struct UsbClassNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId, ProductId;
  UINT8 DeviceClass, DeviceSubClass, DeviceProtocol;
};
// The serial number fills the rest of the node, so its length follows from the node length: 26
// bytes leave 16, or 8 characters.
struct UsbWwidNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 InterfaceNumber, VendorId, ProductId;
  // CHAR16 SerialNumber[] follows
};
#pragma pack(pop)
static_assert(sizeof(UsbClassNode) == 11 && sizeof(UsbWwidNode) == 10);

bool UsbClassMatches(EFI_USB_IO_PROTOCOL *Usb, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (DeviceNodeLength(Node) < sizeof(UsbClassNode)) return false;
  UsbClassNode n;
  // Copied out because a node inside a path may be unaligned.
  CopyMem(&n, Node, sizeof n);
  EFI_USB_DEVICE_DESCRIPTOR device{};
  if (EFI_ERROR(Usb->UsbGetDeviceDescriptor(Usb, &device))) return false;
  if ((n.VendorId != 0xFFFF && n.VendorId != device.IdVendor) || (n.ProductId != 0xFFFF && n.ProductId != device.IdProduct))
    return false;
  UINT8 cls = device.DeviceClass, sub = device.DeviceSubClass, proto = device.DeviceProtocol;
  // Device class 0 means that the class is given per interface. A USB stick often reports 0 here
  // and 8 in its interface, so a node asking for class 8 matches only through this step.
  if (cls == 0) {
    EFI_USB_INTERFACE_DESCRIPTOR intf{};
    if (EFI_ERROR(Usb->UsbGetInterfaceDescriptor(Usb, &intf))) return false;
    cls = intf.InterfaceClass;
    sub = intf.InterfaceSubClass;
    proto = intf.InterfaceProtocol;
  }
  return (n.DeviceClass == 0xFF || n.DeviceClass == cls) && (n.DeviceSubClass == 0xFF || n.DeviceSubClass == sub) &&
         (n.DeviceProtocol == 0xFF || n.DeviceProtocol == proto);
}

bool UsbWwidMatches(EFI_USB_IO_PROTOCOL *Usb, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINT16 length = DeviceNodeLength(Node);
  // What follows the fixed part must be whole 2-byte characters.
  if (length < sizeof(UsbWwidNode) || (length - sizeof(UsbWwidNode)) % 2) return false;
  UsbWwidNode n;
  CopyMem(&n, Node, sizeof n);
  EFI_USB_DEVICE_DESCRIPTOR device{};
  EFI_USB_INTERFACE_DESCRIPTOR intf{};
  if (EFI_ERROR(Usb->UsbGetDeviceDescriptor(Usb, &device)) || EFI_ERROR(Usb->UsbGetInterfaceDescriptor(Usb, &intf)))
    return false;
  // There are no wildcards here, and a device without a serial-number string never matches.
  if (n.VendorId != device.IdVendor || n.ProductId != device.IdProduct || n.InterfaceNumber != intf.InterfaceNumber ||
      !device.StrSerialNumber)
    return false;
  const auto *serial = reinterpret_cast<const UINT8 *>(Node) + sizeof(UsbWwidNode);
  UINTN chars = (length - sizeof(UsbWwidNode)) / 2;
  // A stored terminator is dropped, because the device's string is measured without one.
  if (chars && serial[2 * (chars - 1)] == 0 && serial[2 * (chars - 1) + 1] == 0) --chars;
  UINT16 *languages = nullptr;
  UINT16 tableSize = 0;
  if (EFI_ERROR(Usb->UsbGetSupportedLanguages(Usb, &languages, &tableSize)) || !languages) return false;
  // The table size is in bytes. The serial may be readable in some languages only, so each is
  // tried until one matches.
  for (UINTN i = 0; i < tableSize / sizeof(UINT16); ++i) {
    CHAR16 *text = nullptr;
    if (EFI_ERROR(Usb->UsbGetStringDescriptor(Usb, languages[i], device.StrSerialNumber, &text)) || !text) continue;
    PoolPtr<CHAR16> owned(text);
    const UINTN have = StrLen(text);
    // The node's serial is compared with the end of the device's: 5678 matches 12345678, comparing
    // 4 characters from position 4. A node without a serial matches the first string that can be
    // read.
    if (have >= chars && CompareMem(text + have - chars, serial, chars * sizeof(CHAR16)) == 0) return true;
  }
  return false;
}

bool WalkUsb(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_DEVICE_PATH_PROTOCOL *UsbNode) {
  // Only a path that starts with the USB node says nothing about where the device is, so the
  // devices are connected for it first.
  if (UsbNode == Path) ConnectUsbShortForm(UsbNode);
  // Length of what precedes the USB node. It is 0 when the path starts with that node, and then a
  // USB device on any controller qualifies.
  const UINTN prefix = static_cast<UINTN>(reinterpret_cast<const UINT8 *>(UsbNode) - reinterpret_cast<const UINT8 *>(Path));
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiUsbIoProtocolGuid, nullptr, &count, handles.Receive())))
    return false;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
    VOID *interface = nullptr;
    if (!path || !HasProtocol(handles[i], gEfiUsbIoProtocolGuid, &interface)) continue;
    // The device's path must be what comes before the USB node.
    if (InstanceNodeBytes(path) < prefix || (prefix && CompareMem(path, Path, prefix) != 0)) continue;
    auto *usb = static_cast<EFI_USB_IO_PROTOCOL *>(interface);
    const bool match = UsbNode->SubType == 15 ? UsbClassMatches(usb, UsbNode) : UsbWwidMatches(usb, UsbNode);
    if (!match) continue;
    // The device's real path takes the place of the USB node. If walking it does not stop, the
    // next matching device is tried.
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> full(Join(path, UsbNode));
    if (full && Walk(V, full.Get())) return true;
  }
  return false;
}

// IPv4 (12), IPv6 (13) and URI (24) nodes need only be of the same kind; other nodes must be equal
// byte for byte.
bool SameNodeKind(const EFI_DEVICE_PATH_PROTOCOL *A, const EFI_DEVICE_PATH_PROTOCOL *B) {
  if (A->Type != B->Type || A->SubType != B->SubType) return false;
  // Addresses and URIs may differ from one boot to the next.
  if (A->Type == 3 && (A->SubType == 12 || A->SubType == 13 || A->SubType == 24)) return true;
  const UINT16 length = DeviceNodeLength(A);
  return length == DeviceNodeLength(B) && CompareMem(A, B, length) == 0;
}

bool LoadFilePathMatches(const EFI_DEVICE_PATH_PROTOCOL *Handle, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const auto *a = Handle;
  const auto *b = Path;
  for (; !IsEndEntireNode(a) && !IsEndEntireNode(b); a = StepToNextNode(a), b = StepToNextNode(b))
    if (!SameNodeKind(a, b)) return false;
  // Both must end together, so a path that is only the beginning of the other does not match.
  return IsEndEntireNode(a) && IsEndEntireNode(b);
}

// The handle this image was loaded from. It need not be a firmware volume, so the caller checks.
EFI_HANDLE OwnFirmwareVolume() {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, &gEfiLoadedImageProtocolGuid, &interface)) || !interface)
    return nullptr;
  return static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(interface)->DeviceHandle;
}

// Tries the volume this image came from before the others. The file is not looked up in the
// volume, so the first path that can be built is taken.
bool WalkFirmwareVolumeFile(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *FileNode) {
  EFI_HANDLE own = OwnFirmwareVolume();
  if (own && HasProtocol(own, gEfiFirmwareVolume2ProtocolGuid)) {
    const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(own);
    if (path && Offer(V, AppendDeviceNode(path, FileNode))) return true;
  }
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return false;
  for (UINTN i = 0; i < count; ++i) {
    // Already offered above.
    if (handles[i] == own) continue;
    const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
    if (path && Offer(V, AppendDeviceNode(path, FileNode))) return true;
  }
  return false;
}

bool WalkSingle(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (V->Previous) return false;  // one candidate only
  // A partial match is enough: the nodes left over name the file within the volume, and the path
  // is taken as it stands. The same holds for the file-system test below.
  if (Reach(gEfiFirmwareVolume2ProtocolGuid, Path, nullptr)) return Offer(V, DuplicateDevicePath(Path));
  // A memory-mapped node (1, 3) followed by just a firmware file (4, 6), with no volume found at
  // that address. The address is dropped and the file node is tried on the volumes present now.
  if (Path->Type == 1 && Path->SubType == 3) {
    const auto *file = StepToNextNode(Path);
    if (!IsEndEntireNode(file) && file->Type == 4 && file->SubType == 6 && IsEndEntireNode(StepToNextNode(file)))
      return WalkFirmwareVolumeFile(V, file);
  }
  if (Reach(gEfiSimpleFileSystemProtocolGuid, Path, nullptr)) return Offer(V, DuplicateDevicePath(Path));
  const EFI_DEVICE_PATH_PROTOCOL *rest = nullptr;
  EFI_HANDLE loadFile = Reach(gEfiLoadFileProtocolGuid, Path, &rest);
  if (loadFile && IsEndEntireNode(rest)) return Offer(V, ExpandLoadFileForm(loadFile, Path));
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiLoadFileProtocolGuid, nullptr, &count, handles.Receive())))
    return false;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(handles[i]);
    // Reached when no handle has exactly this path. A stored network path whose IPv4 address has
    // since changed still finds its device here. The first match decides, even if its expansion
    // fails.
    if (path && LoadFilePathMatches(path, Path)) return Offer(V, ExpandLoadFileForm(handles[i], Path));
  }
  return false;
}

bool Walk(PathVisitor *V, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  // Malformed paths are refused, and the depth limit keeps walkers that call back into Walk from
  // recursing without end.
  if (!Path || !GetDevicePathSize(Path) || ++V->Depth > 8) return false;
  // Lowers Depth at each return below, so USB devices tried one after another do not add up
  // towards the limit.
  struct DepthGuard {
    PathVisitor *V;
    ~DepthGuard() { --V->Depth; }
  } guard{V};
  const EFI_DEVICE_PATH_PROTOCOL *rest = nullptr;
  // Only a path ending exactly at a file system or block device is a whole device. With a file
  // node left over it falls through to the tests below.
  if ((Reach(gEfiSimpleFileSystemProtocolGuid, Path, &rest) && IsEndEntireNode(rest)) ||
      (Reach(gEfiBlockIoProtocolGuid, Path, &rest) && IsEndEntireNode(rest)))
    return WalkRemovableMedia(V, Path);
  // The first node alone decides these three forms: hard drive, file path and URI.
  if (Path->Type == 4 && Path->SubType == 1) return WalkHardDrive(V, Path);
  if (Path->Type == 4 && Path->SubType == 4) return WalkFilePath(V, Path);
  if (Path->Type == 3 && Path->SubType == 24) return WalkUri(V, Path);
  if (const EFI_DEVICE_PATH_PROTOCOL *usb = FindUsbNode(Path)) {
    // Not a short form when a USB device is reached along the path itself.
    const EFI_DEVICE_PATH_PROTOCOL *left = nullptr;
    EFI_HANDLE reached = Reach(gEfiUsbIoProtocolGuid, Path, &left);
    if (!reached) return WalkUsb(V, Path, usb);
  }
  return WalkSingle(V, Path);
}

}  // namespace

// The caller frees the result. To go through all candidates, pass each result as Previous until
// null comes back; each call starts the walk over, so this relies on handles coming in the same
// order.
EFI_DEVICE_PATH_PROTOCOL *ExpandLoadOptionPath(const EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                               const EFI_DEVICE_PATH_PROTOCOL *Previous) {
  PathVisitor visitor{Previous, false, nullptr, 0};
  Walk(&visitor, FilePath);
  return visitor.Result;
}
