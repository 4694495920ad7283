// Test boot devices: at load, one handle for each kind of device a boot option can point
// at, each with the protocols a boot manager describes it by. Under PciRoot(0x2):
//   Pci(0x1D,0x0)/USB(0x1,0x0) and /USB(0x2,0x0): two identical USB sticks (USB I/O with
//     manufacturer, product and serial strings; removable Block I/O)
//   Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0): a SATA disk (Disk Info, AHCI identify data)
//   Pci(0x1F,0x3)/Scsi(0x0,0x0): a SCSI disk (Disk Info, SCSI inquiry data)
//   Pci(0x3,0x0): an NVMe controller (NVM Express Pass Thru), its namespace 1 a child
//     .../NVMe(0x1,...) with Block I/O
//   Pci(0x4,0x0)/MAC(001122AABBCC,0x1)/IPv4(...): a network boot device (Load File)
//   Pci(0x5,0x0)/Ctrl(0x0): a removable disk known only by its path
// and Acpi(PNP0604,0x0): a floppy drive. Reads give zeros; the Load File devices have no
// file to give (EFI_NOT_FOUND).
#include <initializer_list>

#include "base/globals.h"
#include "base/memory.h"
#include "base/pool.h"
#include "efi/protocol/block_io.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/disk_info.h"
#include "efi/protocol/load_file.h"
#include "efi/protocol/nvm_express_pass_thru.h"
#include "efi/protocol/usb_io.h"

namespace {

constexpr UINT32 kBlockSize = 512;

// Device paths are written byte by byte: node type, subtype, length, data.
struct PathBuilder {
  // Node does not check for room, so a path and its 4-byte end node must fit in these 128 bytes.
  UINT8 Bytes[128];
  UINTN Used = 0;
  // The length covers the 4-byte header as well as the data and is stored low byte first. Two data
  // bytes give a length of 6, written as 06 00. Returning the builder lets calls be chained in
  // path order.
  PathBuilder &Node(UINT8 Type, UINT8 SubType, std::initializer_list<UINT8> Data) {
    const UINTN length = 4 + Data.size();
    Bytes[Used++] = Type;
    Bytes[Used++] = SubType;
    Bytes[Used++] = static_cast<UINT8>(length);
    Bytes[Used++] = static_cast<UINT8>(length >> 8);
    for (UINT8 b : Data) Bytes[Used++] = b;
    return *this;
  }
  PathBuilder &Root() { return Node(2, 1, {0xD0, 0x41, 0x03, 0x0A, 2, 0, 0, 0}); }       // PciRoot(0x2)
  // The node stores the function before the device, the reverse of the arguments: Pci(0x1D, 0)
  // writes 01 01 06 00 00 1D.
  PathBuilder &Pci(UINT8 Device, UINT8 Function) { return Node(1, 1, {Function, Device}); }
  // Adds the end node and copies the used bytes to pool, because the builder is a temporary while
  // an installed path must outlive it. Null if the pool is exhausted, which Install turns into an
  // error. The floppy path takes 12 + 4 = 16 bytes.
  EFI_DEVICE_PATH_PROTOCOL *Finish() {
    Node(0x7F, 0xFF, {});
    return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocateCopyPool(Used, Bytes));
  }
};

// BlockIo.Media points at the Media in the same allocation, so a Disk stays where NewDisk put it.
struct Disk {
  EFI_BLOCK_IO_PROTOCOL BlockIo;
  EFI_BLOCK_IO_MEDIA Media;
};

EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *, BOOLEAN) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN Size, VOID *Buffer) {
  if (MediaId != This->Media->MediaId) return EFI_MEDIA_CHANGED;
  if (!Buffer || Size % kBlockSize) return EFI_BAD_BUFFER_SIZE;
  // The first test keeps the subtraction from wrapping. With LastBlock 63 and Lba 62 there are 63
  // + 1 - 62 = 2 blocks left, so 1024 bytes are accepted and 1536 are refused.
  if (Lba > This->Media->LastBlock || Size / kBlockSize > This->Media->LastBlock + 1 - Lba) return EFI_INVALID_PARAMETER;
  ZeroMem(Buffer, Size);
  return EFI_SUCCESS;
}
// Refuses before looking at any argument, in agreement with ReadOnly in the media.
EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN, const VOID *) {
  return EFI_WRITE_PROTECTED;
}
EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *) { return EFI_SUCCESS; }

// Returns null when the pool is exhausted. The zeroed allocation leaves the media fields not set
// here at 0 or FALSE.
Disk *NewDisk(bool Removable) {
  auto *disk = static_cast<Disk *>(AllocateZeroPool(sizeof(Disk)));
  if (!disk) return nullptr;
  disk->Media.MediaId = 1;
  disk->Media.RemovableMedia = Removable;
  disk->Media.MediaPresent = TRUE;
  disk->Media.ReadOnly = TRUE;
  disk->Media.BlockSize = kBlockSize;
  // Inclusive, so the disk has 64 blocks, or 32 KiB.
  disk->Media.LastBlock = 63;
  disk->BlockIo.Revision = 0x00010000;
  disk->BlockIo.Media = &disk->Media;
  disk->BlockIo.Reset = Reset;
  disk->BlockIo.ReadBlocks = ReadBlocks;
  disk->BlockIo.WriteBlocks = WriteBlocks;
  disk->BlockIo.FlushBlocks = FlushBlocks;
  return disk;
}

// USB: a flash drive whose three strings are given in English (0x0409).
const CHAR16 *const kUsbStrings[] = {u"Hosted", u"Flash Drive", u"0123456789"};
EFI_STATUS EFIAPI UsbDevice(EFI_USB_IO_PROTOCOL *, EFI_USB_DEVICE_DESCRIPTOR *Descriptor) {
  if (!Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = {};
  Descriptor->Length = sizeof *Descriptor;
  Descriptor->DescriptorType = 1;
  Descriptor->IdVendor = 0x1234;
  Descriptor->IdProduct = 0x5678;
  // These are 1-based string ids that UsbString maps to kUsbStrings[Id - 1]. They must follow the
  // order of that array, because id 0 means no string in a USB descriptor.
  Descriptor->StrManufacturer = 1;
  Descriptor->StrProduct = 2;
  Descriptor->StrSerialNumber = 3;
  Descriptor->NumConfigurations = 1;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI UsbInterface(EFI_USB_IO_PROTOCOL *, EFI_USB_INTERFACE_DESCRIPTOR *Descriptor) {
  if (!Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = {};
  Descriptor->Length = sizeof *Descriptor;
  Descriptor->DescriptorType = 4;
  Descriptor->InterfaceClass = 8;  // mass storage
  Descriptor->InterfaceSubClass = 6;
  Descriptor->InterfaceProtocol = 0x50;
  return EFI_SUCCESS;
}
// Hands out a fresh pool copy that the caller frees, so the constant text itself is never given
// away.
EFI_STATUS EFIAPI UsbString(EFI_USB_IO_PROTOCOL *, UINT16 Language, UINT8 Id, CHAR16 **String) {
  if (!String) return EFI_INVALID_PARAMETER;
  // Refusing id 0 also keeps Id - 1 from going below the array. The upper bound 3 must match the
  // number of strings.
  if (Language != 0x0409 || Id == 0 || Id > 3) return EFI_NOT_FOUND;
  const CHAR16 *text = kUsbStrings[Id - 1];
  // Counts bytes, two per character, without the terminator. "Hosted" gives 12, and the copy below
  // takes 14 to include it.
  UINTN size = 0;
  while (text[size / 2]) size += 2;
  *String = static_cast<CHAR16 *>(AllocateCopyPool(size + 2, text));
  return *String ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
UINT16 kUsbLanguages[] = {0x0409};
// Lends out the static table, which the caller must not free. Size is in bytes, so the single
// language gives 2.
EFI_STATUS EFIAPI UsbLanguages(EFI_USB_IO_PROTOCOL *, UINT16 **Table, UINT16 *Size) {
  if (!Table || !Size) return EFI_INVALID_PARAMETER;
  *Table = kUsbLanguages;
  *Size = sizeof kUsbLanguages;
  return EFI_SUCCESS;
}

// Disk Info: ATA identify strings are stored with the bytes of each word swapped.
VOID PutAtaString(UINT8 *At, const char *Text, UINTN Width) {
  for (UINTN i = 0; i < Width; ++i) {
    // Short text is padded with spaces and long text is cut at Width. No terminator is written.
    const char c = *Text ? *Text++ : ' ';
    // i ^ 1 swaps each pair of positions: 'S' at 0 goes to byte 1 and 'N' at 1 to byte 0, so "SN"
    // is stored as "NS". Width must be even, or the last character would land one byte past the
    // field.
    At[i ^ 1] = static_cast<UINT8>(c);
  }
}
// The same padding and cutting as PutAtaString, with the bytes in plain order, as SCSI and NVMe
// store them.
VOID PutString(UINT8 *At, const char *Text, UINTN Width) {
  for (UINTN i = 0; i < Width; ++i) At[i] = static_cast<UINT8>(*Text ? *Text++ : ' ');
}

// A buffer that is too small gets the needed size and no data, so a caller can ask with size 0 and
// then call again. On success Size is set to the 512 bytes written, even if the buffer was larger.
EFI_STATUS EFIAPI AtaIdentify(EFI_DISK_INFO_PROTOCOL *, VOID *Data, UINT32 *Size) {
  if (!Size) return EFI_INVALID_PARAMETER;
  if (*Size < 512) {
    *Size = 512;
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *d = static_cast<UINT8 *>(Data);
  ZeroMem(d, 512);
  // ATA counts in 16-bit words: the serial number starts at word 10, byte 20, and the model at
  // word 27, byte 54.
  PutAtaString(d + 20, "SN-SATA-0042", 20);
  PutAtaString(d + 54, "HOSTED SATA SSD", 40);
  *Size = 512;
  return EFI_SUCCESS;
}
// Follows the size exchange of AtaIdentify, with 96 bytes.
EFI_STATUS EFIAPI ScsiInquiry(EFI_DISK_INFO_PROTOCOL *, VOID *Data, UINT32 *Size) {
  if (!Size) return EFI_INVALID_PARAMETER;
  if (*Size < 96) {
    *Size = 96;
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *d = static_cast<UINT8 *>(Data);
  ZeroMem(d, 96);
  // The vendor field is 8 bytes at offset 8 and the product field 16 bytes at offset 16, so they
  // meet without a gap.
  PutString(d + 8, "HOSTED", 8);
  PutString(d + 16, "SCSI DISK", 16);
  *Size = 96;
  return EFI_SUCCESS;
}
// Fills the slot for the kind of data a disk doesn't have: inquiry on the SATA disk, identify on
// the SCSI disk.
EFI_STATUS EFIAPI NotHere(EFI_DISK_INFO_PROTOCOL *, VOID *, UINT32 *) { return EFI_NOT_FOUND; }
EFI_STATUS EFIAPI NoSense(EFI_DISK_INFO_PROTOCOL *, VOID *, UINT32 *, UINT8 *) { return EFI_NOT_FOUND; }
EFI_STATUS EFIAPI NoIde(EFI_DISK_INFO_PROTOCOL *, UINT32 *, UINT32 *) { return EFI_UNSUPPORTED; }

// The leading GUID tells a caller which kind of data to ask for, so it has to agree with the slot
// that holds a real function.
EFI_DISK_INFO_PROTOCOL gSataInfo = {gEfiDiskInfoAhciInterfaceGuid, NotHere, AtaIdentify, NoSense, NoIde};
EFI_DISK_INFO_PROTOCOL gScsiInfo = {gEfiDiskInfoScsiInterfaceGuid, ScsiInquiry, NotHere, NoSense, NoIde};

// NVMe: Identify Controller on the admin queue.
EFI_NVM_EXPRESS_PASS_THRU_MODE gNvmeMode = {0x3, 0, 0x00010400};
// Answers a single command, Identify Controller, and refuses everything else. It completes before
// returning, and the event argument is not used.
EFI_STATUS EFIAPI NvmePassThru(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *, UINT32 Namespace,
                               EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET *Packet, EFI_EVENT) {
  if (!Packet || !Packet->NvmeCmd) return EFI_INVALID_PARAMETER;
  const EFI_NVM_EXPRESS_COMMAND &c = *Packet->NvmeCmd;
  // The low byte of Cdw0 is the opcode, 6 for Identify, and Cdw10 = 1 selects the controller
  // structure. Cdw10 counts only if the caller flagged it as valid. Namespace 0 addresses the
  // controller itself.
  if (Namespace != 0 || Packet->QueueType != NVME_ADMIN_QUEUE || (c.Cdw0 & 0xFF) != 6 ||
      !(c.Flags & CDW10_VALID) || c.Cdw10 != 1)
    return EFI_UNSUPPORTED;
  // Identify data is 4096 bytes long, and all of it is written below.
  if (!Packet->TransferBuffer || Packet->TransferLength < 4096) return EFI_BAD_BUFFER_SIZE;
  auto *d = static_cast<UINT8 *>(Packet->TransferBuffer);
  ZeroMem(d, 4096);
  // Serial number in 20 bytes at offset 4, then the model in 40 bytes at offset 24, both padded
  // with spaces.
  PutString(d + 4, "NV-0007", 20);
  PutString(d + 24, "HOSTED NVME", 40);
  // The completion entry is optional. All zero reports success.
  if (Packet->NvmeCompletion) *Packet->NvmeCompletion = {};
  return EFI_SUCCESS;
}
// 0xFFFFFFFF starts the enumeration and yields namespace 1. Passing 1 back gets EFI_NOT_FOUND,
// which ends it.
EFI_STATUS EFIAPI NvmeNextNamespace(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *, UINT32 *Id) {
  if (!Id) return EFI_INVALID_PARAMETER;
  if (*Id == 0xFFFFFFFF) {
    *Id = 1;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}
// Path building is not offered. TestBootDevicesMain writes the namespace's device path by hand.
EFI_STATUS EFIAPI NvmeBuildPath(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *, UINT32, EFI_DEVICE_PATH_PROTOCOL **) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI NvmeGetNamespace(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *, EFI_DEVICE_PATH_PROTOCOL *, UINT32 *) {
  return EFI_UNSUPPORTED;
}
EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL gNvme = {&gNvmeMode, NvmePassThru, NvmeNextNamespace, NvmeBuildPath,
                                            NvmeGetNamespace};

EFI_STATUS EFIAPI NoFile(EFI_LOAD_FILE_PROTOCOL *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN, UINTN *, VOID *) {
  return EFI_NOT_FOUND;
}
EFI_LOAD_FILE_PROTOCOL gLoadFile = {NoFile};

// Puts a device path and one or two protocols on a new handle. The protocol database keeps the
// pointers, so path and interfaces must stay allocated while installed.
EFI_STATUS Install(EFI_DEVICE_PATH_PROTOCOL *Path, const EFI_GUID *Protocol, VOID *Interface,
                   const EFI_GUID *Second = nullptr, VOID *SecondInterface = nullptr) {
  // Catches a failed allocation in Finish, so callers can pass its result straight in.
  if (!Path) return EFI_OUT_OF_RESOURCES;
  // A null handle asks for a new one, which gives each device its own.
  EFI_HANDLE handle = nullptr;
  if (Second)
    return gBS->InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, Path, Protocol, Interface,
                                                  Second, SecondInterface, nullptr);
  return gBS->InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, Path, Protocol, Interface,
                                                nullptr);
}

// Sets just the four descriptor calls that describe the stick. The other members stay null from
// the zeroed pool.
EFI_USB_IO_PROTOCOL *NewUsb() {
  auto *usb = static_cast<EFI_USB_IO_PROTOCOL *>(AllocateZeroPool(sizeof(EFI_USB_IO_PROTOCOL)));
  if (!usb) return nullptr;
  usb->UsbGetDeviceDescriptor = UsbDevice;
  usb->UsbGetInterfaceDescriptor = UsbInterface;
  usb->UsbGetStringDescriptor = UsbString;
  usb->UsbGetSupportedLanguages = UsbLanguages;
  return usb;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI TestBootDevicesMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  EFI_STATUS status = EFI_SUCCESS;
  // The two sticks differ in the port byte of their path alone. Their strings, serial number
  // included, are the same, so they can't be told apart by description.
  for (UINT8 port = 1; port <= 2 && !EFI_ERROR(status); ++port) {
    Disk *stick = NewDisk(true);
    EFI_USB_IO_PROTOCOL *usb = NewUsb();
    if (!stick || !usb) return EFI_OUT_OF_RESOURCES;
    status = Install(PathBuilder().Root().Pci(0x1D, 0).Node(3, 5, {port, 0}).Finish(), &gEfiUsbIoProtocolGuid, usb,
                     &gEfiBlockIoProtocolGuid, &stick->BlockIo);
  }
  Disk *sata = NewDisk(false);
  Disk *scsi = NewDisk(false);
  Disk *ns = NewDisk(false);
  Disk *removable = NewDisk(true);
  Disk *floppy = NewDisk(true);
  if (!sata || !scsi || !ns || !removable || !floppy) return EFI_OUT_OF_RESOURCES;
  // From here on each step runs only if all before it succeeded, so the first failure is the
  // status returned.
  if (!EFI_ERROR(status))
    status = Install(PathBuilder().Root().Pci(0x1F, 2).Node(3, 18, {0, 0, 0xFF, 0xFF, 0, 0}).Finish(),
                     &gEfiDiskInfoProtocolGuid, &gSataInfo, &gEfiBlockIoProtocolGuid, &sata->BlockIo);
  if (!EFI_ERROR(status))
    status = Install(PathBuilder().Root().Pci(0x1F, 3).Node(3, 2, {0, 0, 0, 0}).Finish(), &gEfiDiskInfoProtocolGuid,
                     &gScsiInfo, &gEfiBlockIoProtocolGuid, &scsi->BlockIo);
  // The controller handle carries no Block I/O. The disk is the namespace installed next.
  if (!EFI_ERROR(status))
    status = Install(PathBuilder().Root().Pci(3, 0).Finish(), &gEfiNvmExpressPassThruProtocolGuid, &gNvme);
  // Repeats the controller's path and adds the namespace node, which is what makes this handle its
  // child. The node data starts with namespace id 1, low byte first, as NvmeNextNamespace reports
  // it.
  if (!EFI_ERROR(status))
    status = Install(PathBuilder().Root().Pci(3, 0).Node(3, 23, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Finish(),
                     &gEfiBlockIoProtocolGuid, &ns->BlockIo);
  if (!EFI_ERROR(status))
    status = Install(PathBuilder()
                         .Root()
                         .Pci(4, 0)
                         .Node(3, 11, {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                         .Node(3, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                         .Finish(),
                     &gEfiLoadFileProtocolGuid, &gLoadFile);
  // With neither USB I/O nor Disk Info on the handle, a boot manager has just the path and the
  // removable flag to go by.
  if (!EFI_ERROR(status))
    status = Install(PathBuilder().Root().Pci(5, 0).Node(1, 5, {0, 0, 0, 0}).Finish(), &gEfiBlockIoProtocolGuid,
                     &removable->BlockIo);
  // This path starts at an ACPI node of its own and not below the PCI root.
  if (!EFI_ERROR(status))
    status = Install(PathBuilder().Node(2, 1, {0xD0, 0x41, 0x04, 0x06, 0, 0, 0, 0}).Finish(),
                     &gEfiBlockIoProtocolGuid, &floppy->BlockIo);
  return status;
}
