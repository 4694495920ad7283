// PCI Root Bridge I/O protocol, its access widths and operations, and the PCI attribute bits
// it shares with PCI I/O.
#pragma once
#include "efi/system_table.h"

// Lays out the table through which a driver reaches one PCI root bridge: its memory, I/O and
// configuration spaces, and the DMA mappings between host memory and the devices behind it. The
// three access pairs share one function shape, so the member called, not an argument, picks the
// space. For DMA, Map turns a host address into a device address and hands back a token that Unmap
// needs when the transfer is over; long-lived shared buffers come from AllocateBuffer first. The
// asserts pin the 64-bit layout, because firmware and caller are built separately and meet only at
// these offsets.
#define EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID \
  EFI_GUID_INIT(0x2f707ebb, 0x4a1a, 0x11d4, 0x9a, 0x38, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiPciRootBridgeIoProtocolGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;

// Three groups of four, each ordered 1, 2, 4, 8 bytes, so 1 << (Width & 3) gives the element size:
// EfiPciWidthFifoUint32 is 6, 6 & 3 is 2, hence 4 bytes. Plain widths advance both address and
// buffer, Fifo widths hold the address still, and Fill widths repeat one buffer element.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum
};

// Direction is the device's view: Read means the device reads host memory. The 64 forms tell Map
// that the device can address memory above 4 GB.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciOperationBusMasterRead,
  EfiPciOperationBusMasterWrite,
  EfiPciOperationBusMasterCommonBuffer,
  EfiPciOperationBusMasterRead64,
  EfiPciOperationBusMasterWrite64,
  EfiPciOperationBusMasterCommonBuffer64,
  EfiPciOperationMaximum
};

// Configuration-space address for the Pci accessors: register in bits 0-7, function 8-15,
// device 16-23, bus 24-31; a register above 0xFF goes in bits 32-63.
#define EFI_PCI_ADDRESS(bus, dev, func, reg) \
  ((UINT64)((((UINT64)(bus)) << 24) | (((UINT64)(dev)) << 16) | (((UINT64)(func)) << 8) | ((UINT64)(reg))))

// Byte view of the UINT64 address on a little-endian machine: bus 1, device 2, function 3,
// register 0x10 reads as 0x01020310. A nonzero ExtendedRegister is used in place of Register.
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS {
  UINT8 Register;
  UINT8 Function;
  UINT8 Device;
  UINT8 Bus;
  UINT32 ExtendedRegister;
};
static_assert(sizeof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS) == 8 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS, Bus) == 3 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS, ExtendedRegister) == 4);

// Attributes (GetAttributes, SetAttributes, and PCI I/O's Attributes)
#define EFI_PCI_ATTRIBUTE_ISA_MOTHERBOARD_IO 0x0001ULL
#define EFI_PCI_ATTRIBUTE_ISA_IO 0x0002ULL
#define EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO 0x0004ULL
#define EFI_PCI_ATTRIBUTE_VGA_MEMORY 0x0008ULL
#define EFI_PCI_ATTRIBUTE_VGA_IO 0x0010ULL
#define EFI_PCI_ATTRIBUTE_IDE_PRIMARY_IO 0x0020ULL
#define EFI_PCI_ATTRIBUTE_IDE_SECONDARY_IO 0x0040ULL
#define EFI_PCI_ATTRIBUTE_MEMORY_WRITE_COMBINE 0x0080ULL
#define EFI_PCI_ATTRIBUTE_IO 0x0100ULL
#define EFI_PCI_ATTRIBUTE_MEMORY 0x0200ULL
#define EFI_PCI_ATTRIBUTE_BUS_MASTER 0x0400ULL
#define EFI_PCI_ATTRIBUTE_MEMORY_CACHED 0x0800ULL
#define EFI_PCI_ATTRIBUTE_MEMORY_DISABLE 0x1000ULL
#define EFI_PCI_ATTRIBUTE_EMBEDDED_DEVICE 0x2000ULL
#define EFI_PCI_ATTRIBUTE_EMBEDDED_ROM 0x4000ULL
#define EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE 0x8000ULL
#define EFI_PCI_ATTRIBUTE_ISA_IO_16 0x10000ULL
#define EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO_16 0x20000ULL
#define EFI_PCI_ATTRIBUTE_VGA_IO_16 0x40000ULL

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  // Count is in elements of Width, not bytes: 4 with EfiPciWidthUint16 fills 8 bytes of Buffer.
  EFI_STATUS(EFIAPI *Read)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                           UINT64 Address, UINTN Count, VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                            UINT64 Address, UINTN Count, VOID *Buffer);
};
static_assert(sizeof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS) == 16);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  // Reads until the value masked with Mask equals Value or until Delay, in 100 ns units, runs out;
  // *Result holds the last value read, also on a timeout.
  EFI_STATUS(EFIAPI *PollMem)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                              UINT64 Address, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  EFI_STATUS(EFIAPI *PollIo)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                             UINT64 Address, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  EFI_STATUS(EFIAPI *CopyMem)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                              UINT64 DestAddress, UINT64 SrcAddress, UINTN Count);
  // *NumberOfBytes is in and out: it may come back smaller than asked, and the rest then needs
  // further Map calls.
  EFI_STATUS(EFIAPI *Map)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
                          VOID *HostAddress, UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress,
                          VOID **Mapping);
  // Must follow a DMA transfer before the CPU relies on the data, as a bounce buffer may be copied
  // back here.
  EFI_STATUS(EFIAPI *Unmap)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID *Mapping);
  EFI_STATUS(EFIAPI *AllocateBuffer)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type,
                                     EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID **HostAddress, UINT64 Attributes);
  EFI_STATUS(EFIAPI *FreeBuffer)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
  EFI_STATUS(EFIAPI *Flush)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This);
  EFI_STATUS(EFIAPI *GetAttributes)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 *Supports, UINT64 *Attributes);
  EFI_STATUS(EFIAPI *SetAttributes)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, UINT64 Attributes, UINT64 *ResourceBase,
                                    UINT64 *ResourceLength);
  // Resources: ACPI address-space descriptors ended by an end tag; owned by the driver.
  EFI_STATUS(EFIAPI *Configuration)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *This, VOID **Resources);
  UINT32 SegmentNumber;
};
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PollMem) == 8 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Mem) == 24 && offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Io) == 40 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 56 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, CopyMem) == 72 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Flush) == 112 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Configuration) == 136 &&
              offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber) == 144 &&
              sizeof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL) == 152);
