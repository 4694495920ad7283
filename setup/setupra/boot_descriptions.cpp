// Descriptions of boot devices, from the first builder that has something to say: USB
// strings, disk identify or inquiry data, network and load-file paths, NVMe identify
// data, and last the kind of device its path shows.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "base/string.h"
#include "boot_options.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/disk_info.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/nvm_express_pass_thru.h"
#include "efi/protocol/simple_file_system.h"
#include "efi/protocol/usb_io.h"
#include "support/device_path.h"
#include "support/print.h"

namespace {

// Builds the text under which a boot device is listed. BuildBootDescription asks a row of builders
// in turn, takes the first text it gets and puts "UEFI " in front. A builder returns a new pool
// string, or null when the handle lacks the protocol or data it needs, which passes the handle on
// to the next one. The last builder looks only at the device path and basic protocols and has an
// answer for whatever reaches it, so a null there means the copy failed. USB, disk and NVMe texts
// go through CollapseSpaces, since such fields are often padded with spaces.
constexpr UINTN kIdentifySize = 512;
constexpr UINTN kInquirySize = 96;
constexpr UINTN kNvmeIdentifySize = 4096;

// Bytes [From, From + Count) as characters; Swap takes the two bytes of each 16-bit word
// the other way round (ATA strings).
VOID AppendBytes(CHAR16 *Text, UINTN *At, const UINT8 *Bytes, UINTN From, UINTN Count, bool Swap) {
  // At moves along with the text, so the next append starts on the terminator and overwrites it.
  // Text needs room for Count characters and that terminator.
  for (UINTN i = 0; i < Count; ++i) {
    // i ^ 1 swaps 0 with 1 and 2 with 3, so the bytes "bAdC" come out as "AbCd". Count must be
    // even when swapping, or the last index would fall outside the range.
    const UINTN index = Swap ? From + (i ^ 1) : From + i;
    Text[(*At)++] = Bytes[index];
  }
  Text[*At] = 0;
}

CHAR16 *UsbDescription(EFI_HANDLE Handle) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiUsbIoProtocolGuid, &interface))) return nullptr;
  auto *usb = static_cast<EFI_USB_IO_PROTOCOL *>(interface);
  EFI_USB_DEVICE_DESCRIPTOR device{};
  if (EFI_ERROR(usb->UsbGetDeviceDescriptor(usb, &device))) return nullptr;
  PoolPtr<CHAR16> parts[3];
  // In a USB device descriptor, string index zero means that the device has no such string.
  const UINT8 ids[3] = {device.StrManufacturer, device.StrProduct, device.StrSerialNumber};
  bool any = false;
  for (UINTN i = 0; i < 3; ++i) {
    CHAR16 *text = nullptr;
    // 0x0409 is the USB language id for US English. The string comes from the pool and belongs to
    // the caller, hence the guard.
    if (ids[i] && !EFI_ERROR(usb->UsbGetStringDescriptor(usb, 0x0409, ids[i], &text)) && text) {
      parts[i].Reset(text);
      any = true;
    }
  }
  // A device with no readable string is left to the later builders.
  if (!any) return nullptr;
  // Missing parts leave extra spaces behind, which CollapseSpaces reduces.
  CHAR16 *text = AppendFormatted(nullptr, u"%s %s %s", parts[0] ? parts[0].Get() : u"",
                                 parts[1] ? parts[1].Get() : u"", parts[2] ? parts[2].Get() : u"");
  if (text) CollapseSpaces(text);
  return text;
}

// Type 3 is a messaging node; a null path gives null.
const EFI_DEVICE_PATH_PROTOCOL *FirstMessagingNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  for (const auto *node = Path; node && !IsEndEntireNode(node); node = StepToNextNode(node))
    if (node->Type == 3) return node;
  return nullptr;
}

CHAR16 *DiskInfoDescription(EFI_HANDLE Handle) {
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDiskInfoProtocolGuid, &interface))) return nullptr;
  auto *info = static_cast<EFI_DISK_INFO_PROTOCOL *>(interface);
  // The interface GUID tells which command set the disk speaks, and so which of the calls below
  // has usable data.
  const EFI_GUID &kind = info->Interface;
  if (CompareMem(&kind, &gEfiDiskInfoIdeInterfaceGuid, sizeof kind) == 0 ||
      CompareMem(&kind, &gEfiDiskInfoAhciInterfaceGuid, sizeof kind) == 0) {
    UINT8 identify[kIdentifySize] = {};
    UINT32 size = sizeof identify;
    // The model field ends at byte 54 + 40 = 94, so a shorter answer would lack part of it.
    if (EFI_ERROR(info->Identify(info, identify, &size)) || size < 94) return nullptr;
    auto *text = static_cast<CHAR16 *>(AllocateZeroPool((40 + 1 + 20 + 1) * sizeof(CHAR16)));
    if (!text) return nullptr;
    UINTN at = 0;
    // ATA identify data holds the model at bytes 54 to 93 and the serial number at 20 to 39, both
    // with the bytes of each word swapped.
    AppendBytes(text, &at, identify, 54, 40, true);
    text[at++] = u' ';
    AppendBytes(text, &at, identify, 20, 20, true);
    CollapseSpaces(text);
    return text;
  }
  if (CompareMem(&kind, &gEfiDiskInfoScsiInterfaceGuid, sizeof kind) == 0) {
    UINT8 inquiry[kInquirySize] = {};
    UINT32 size = sizeof inquiry;
    // The product field ends at byte 16 + 16 = 32. SCSI inquiry data keeps the vendor at bytes 8
    // to 15 and the product at 16 to 31, in plain order.
    if (EFI_ERROR(info->Inquiry(info, inquiry, &size)) || size < 32) return nullptr;
    auto *text = static_cast<CHAR16 *>(AllocateZeroPool((8 + 1 + 16 + 1) * sizeof(CHAR16)));
    if (!text) return nullptr;
    UINTN at = 0;
    AppendBytes(text, &at, inquiry, 8, 8, false);
    text[at++] = u' ';
    AppendBytes(text, &at, inquiry, 16, 16, false);
    CollapseSpaces(text);
    return text;
  }
  if (CompareMem(&kind, &gEfiDiskInfoSdMmcInterfaceGuid, sizeof kind) == 0) {
    // No identify data is read for these cards; the subtype of the messaging node tells SD (26)
    // from eMMC (29).
    const EFI_DEVICE_PATH_PROTOCOL *node = FirstMessagingNode(GetHandleDevicePath(Handle));
    if (node && node->SubType == 26) return StrDuplicate(u"SD Device");
    if (node && node->SubType == 29) return StrDuplicate(u"eMMC Device");
  }
  return nullptr;
}

bool HasLoadFile(EFI_HANDLE Handle) {
  VOID *interface = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiLoadFileProtocolGuid, &interface));
}

CHAR16 *NetworkDescription(EFI_HANDLE Handle) {
  if (!HasLoadFile(Handle)) return nullptr;
  const EFI_DEVICE_PATH_PROTOCOL *node = GetHandleDevicePath(Handle);
  for (; node && !IsEndEntireNode(node); node = StepToNextNode(node))
    if (node->Type == 3 && node->SubType == 11) break;
  // The loop ends on a MAC address node, on the end node or on null; only the first will do, and
  // it must hold the 4-byte header and 6 address bytes.
  if (!node || IsEndEntireNode(node) || DeviceNodeLength(node) < 4 + 6) return nullptr;
  const auto *mac = reinterpret_cast<const UINT8 *>(node) + 4;
  const EFI_DEVICE_PATH_PROTOCOL *vlan = nullptr;
  bool ipv6 = false, uri = false;
  // Only nodes behind the MAC address count: the first VLAN node, and whether an IPv6 or a URI
  // node is present. A URI node means HTTP boot, otherwise it is PXE.
  for (const auto *n = StepToNextNode(node); !IsEndEntireNode(n); n = StepToNextNode(n)) {
    if (n->Type != 3) continue;
    if (n->SubType == 20 && !vlan) vlan = n;
    if (n->SubType == 13) ipv6 = true;
    if (n->SubType == 24) uri = true;
  }
  const CHAR16 *kind = uri ? u"HTTP" : u"PXE";
  const UINTN version = ipv6 ? 6 : 4;
  CHAR16 text[64];
  if (vlan && DeviceNodeLength(vlan) >= 6) {
    // The VLAN id follows the 4-byte header, low byte first: 0x64, 0x00 is VLAN 100.
    const auto *v = reinterpret_cast<const UINT8 *>(vlan) + 4;
    FormatTextBuffer(text, sizeof text, u"%sv%d (MAC:%02x%02x%02x%02x%02x%02x VLAN%d)", kind, version, mac[0], mac[1],
                     mac[2], mac[3], mac[4], mac[5], v[0] | v[1] << 8);
  } else {
    FormatTextBuffer(text, sizeof text, u"%sv%d (MAC:%02x%02x%02x%02x%02x%02x)", kind, version, mac[0], mac[1],
                     mac[2], mac[3], mac[4], mac[5]);
  }
  // "HTTPv6 (MAC:" takes 12 characters, the address 12, " VLAN" 5, a five-digit id 5 and the
  // bracket 1, which makes 35.
  text[35] = 0;  // the longest description the format allows
  return StrDuplicate(text);
}

CHAR16 *LoadFileDescription(EFI_HANDLE Handle) {
  if (!HasLoadFile(Handle)) return nullptr;
  for (const auto *node = GetHandleDevicePath(Handle); node && !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (node->Type != 4 || node->SubType != 4) continue;
    // The name need not end inside its node.
    const UINTN chars = (DeviceNodeLength(node) - 4) / sizeof(CHAR16);
    // The extra zeroed character ends the string even when the node has no terminator.
    auto *text = static_cast<CHAR16 *>(AllocateZeroPool((chars + 1) * sizeof(CHAR16)));
    if (!text) return nullptr;
    CopyMem(text, reinterpret_cast<const UINT8 *>(node) + 4, chars * sizeof(CHAR16));
    return text;
  }
  return nullptr;
}

CHAR16 *NvmeDescription(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *path = GetHandleDevicePath(Handle);
  if (!path) return nullptr;
  EFI_HANDLE controller = nullptr;
  // LocateDevicePath moves this pointer to the part of the path below the controller it finds,
  // which must start with an NVMe namespace node.
  EFI_DEVICE_PATH_PROTOCOL *remaining = path;
  if (EFI_ERROR(gBS->LocateDevicePath(&gEfiNvmExpressPassThruProtocolGuid, &remaining, &controller))) return nullptr;
  if (IsEndEntireNode(remaining) || remaining->Type != 3 || remaining->SubType != 23 ||
      DeviceNodeLength(remaining) < 8)
    return nullptr;
  UINT32 namespaceId = 0;
  // Copied bytewise because data inside a device path need not be aligned.
  CopyMem(&namespaceId, reinterpret_cast<const UINT8 *>(remaining) + 4, 4);
  VOID *interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(controller, &gEfiNvmExpressPassThruProtocolGuid, &interface))) return nullptr;
  auto *nvme = static_cast<EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *>(interface);
  PoolPtr<UINT8> identify(static_cast<UINT8 *>(AllocateZeroPool(kNvmeIdentifySize)));
  if (!identify) return nullptr;
  EFI_NVM_EXPRESS_COMMAND command{};
  command.Cdw0 = 6;  // Identify
  command.Nsid = 0;
  command.Flags = CDW10_VALID;
  command.Cdw10 = 1;  // the controller
  EFI_NVM_EXPRESS_COMPLETION completion{};
  EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET packet{};
  // The timeout counts in units of 100 ns.
  packet.CommandTimeout = 50000000;  // 5 seconds
  packet.TransferBuffer = identify.Get();
  packet.TransferLength = kNvmeIdentifySize;
  packet.QueueType = NVME_ADMIN_QUEUE;
  packet.NvmeCmd = &command;
  packet.NvmeCompletion = &completion;
  // With no event the call blocks until the command is done, so the command, completion and packet
  // may live on the stack.
  if (EFI_ERROR(nvme->PassThru(nvme, 0, &packet, nullptr))) return nullptr;
  auto *text = static_cast<CHAR16 *>(AllocateZeroPool((40 + 1 + 20 + 1 + 11) * sizeof(CHAR16)));
  if (!text) return nullptr;
  UINTN at = 0;
  // NVMe identify data holds the model at byte 24 and the serial number at byte 4, with no byte
  // swapping.
  AppendBytes(text, &at, identify.Get(), 24, 40, false);
  text[at++] = u' ';
  AppendBytes(text, &at, identify.Get(), 4, 20, false);
  // 61 of the 73 characters are used by now. The 12 left hold a space, up to ten digits and the
  // terminator.
  FormatTextBuffer(text + at, (1 + 11) * sizeof(CHAR16), u" %u", namespaceId);
  CollapseSpaces(text);
  return text;
}

bool BlockMedia(EFI_HANDLE Handle, bool *Removable) {
  VOID *interface = nullptr;
  // Removable is written only on success, so the caller sets it beforehand.
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiBlockIoProtocolGuid, &interface))) return false;
  *Removable = static_cast<EFI_BLOCK_IO_PROTOCOL *>(interface)->Media->RemovableMedia;
  return true;
}

// The last node before the end, or before trailing Device Logical Unit nodes.
bool IsLastMessagingNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // The walk starts behind Node, which must not be the end node itself. A USB node followed by a
  // logical unit node is still last; one followed by a partition node is not.
  for (const auto *n = StepToNextNode(Node); !IsEndEntireNode(n); n = StepToNextNode(n))
    if (!(n->Type == 3 && n->SubType == 17)) return false;
  return true;
}

CHAR16 *DeviceKindDescription(EFI_HANDLE Handle) {
  bool removable = false;
  const bool block = BlockMedia(Handle, &removable);
  const EFI_DEVICE_PATH_PROTOCOL *node = GetHandleDevicePath(Handle);
  for (; node && !IsEndEntireNode(node); node = StepToNextNode(node)) {
    if (node->Type == 2 && node->SubType == 1 && DeviceNodeLength(node) >= 8) {
      UINT32 hid = 0;
      CopyMem(&hid, reinterpret_cast<const UINT8 *>(node) + 4, 4);
      // The upper half of the packed ACPI id is the product number, 0604 for a floppy drive.
      if ((hid >> 16) == 0x0604) return StrDuplicate(u"Floppy");
    }
    // Messaging nodes further up are only the way to the device, so they do not decide its kind.
    if (node->Type == 3 && IsLastMessagingNode(node)) {
      switch (node->SubType) {
        case 2: return StrDuplicate(u"SCSI Device");
        case 5: return StrDuplicate(u"USB Device");
        // ATAPI and SATA devices are told apart by their media: removable means an optical drive,
        // and a handle without Block I/O counts as a hard drive.
        case 1:
        case 18: return StrDuplicate(block && removable ? u"DVD/CDROM" : u"Hard Drive");
        default: break;
      }
    }
    if (node->Type == 1 && node->SubType == 5) {
      if (!block) return StrDuplicate(u"Misc Device");
      return StrDuplicate(removable ? u"Removable Disk" : u"Hard Drive");
    }
  }
  // Reached when no node of the path settled the kind.
  VOID *fs = nullptr;
  const bool fileSystem = !EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiSimpleFileSystemProtocolGuid, &fs));
  return StrDuplicate(fileSystem ? u"Non-Block Boot Device" : u"Misc Device");
}

}  // namespace

// Works in place, as out never overtakes in. Leading spaces go and each later run shrinks to one,
// so "  WD  Blue  " becomes "WD Blue " with one space at the end.
UINTN CollapseSpaces(CHAR16 *Text) {
  UINTN out = 0;
  for (UINTN in = 0; Text[in]; ++in) {
    if (Text[in] == u' ' && (out == 0 || Text[out - 1] == u' ')) continue;
    Text[out++] = Text[in];
  }
  Text[out] = 0;
  return out;
}

CHAR16 *BuildBootDescription(EFI_HANDLE Handle) {
  // The order matters: network devices also offer Load File, so NetworkDescription must come
  // before LoadFileDescription.
  CHAR16 *(*const builders[])(EFI_HANDLE) = {UsbDescription,      DiskInfoDescription, NetworkDescription,
                                             LoadFileDescription, NvmeDescription,     DeviceKindDescription};
  for (auto *builder : builders) {
    PoolPtr<CHAR16> text(builder(Handle));
    if (text) return AppendFormatted(u"UEFI ", u"%s", text.Get());
  }
  return nullptr;
}
