// PCI I/O protocol: one PCI function's BARs, configuration space, DMA and option ROM.
// The attribute bits are EFI_PCI_ATTRIBUTE_* (pci_root_bridge_io.h).
#pragma once
#include "efi/protocol/pci_root_bridge_io.h"

// Describes the interface a driver uses to reach one PCI function without knowing the bus above
// it. Registers are reached through Mem and Io by BAR index and offset, and configuration space
// through Pci. For DMA, memory is passed to Map, the device is given the returned address, and
// Unmap ends the transfer; shared buffers come from AllocateBuffer. Attributes turns on decoding
// and bus mastering, which the accesses and DMA depend on.
#define EFI_PCI_IO_PROTOCOL_GUID \
  EFI_GUID_INIT(0x4cf5b200, 0x68b8, 0x4ca5, 0x9e, 0xec, 0xb2, 0x3e, 0x3f, 0x50, 0x02, 0x9a)
inline constexpr EFI_GUID gEfiPciIoProtocolGuid = EFI_PCI_IO_PROTOCOL_GUID;

// The low two bits give the element size as a power of two, and the rest selects the mode.
// FillUint32 is 10: 10 & 3 = 2, so 1 << 2 = 4 bytes. Keep the order, as such arithmetic relies on
// it.
enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciIoWidthUint8,
  EfiPciIoWidthUint16,
  EfiPciIoWidthUint32,
  EfiPciIoWidthUint64,
  // Fifo widths keep the device address fixed while the buffer advances, as for a data port.
  EfiPciIoWidthFifoUint8,
  EfiPciIoWidthFifoUint16,
  EfiPciIoWidthFifoUint32,
  EfiPciIoWidthFifoUint64,
  // Fill widths do the reverse: the device address advances while the same buffer element is
  // written again.
  EfiPciIoWidthFillUint8,
  EfiPciIoWidthFillUint16,
  EfiPciIoWidthFillUint32,
  EfiPciIoWidthFillUint64,
  EfiPciIoWidthMaximum
};

// Directions are the device's view: BusMasterRead means the device reads host memory, as when
// sending data. A common buffer is accessed by both sides while it stays mapped.
enum EFI_PCI_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciIoOperationBusMasterRead,
  EfiPciIoOperationBusMasterWrite,
  EfiPciIoOperationBusMasterCommonBuffer,
  EfiPciIoOperationMaximum
};

// Get and Supported report through Result. Set replaces the whole attribute set, while Enable and
// Disable change only the bits passed in.
enum EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION : UINT32 {
  EfiPciIoAttributeOperationGet,
  EfiPciIoAttributeOperationSet,
  EfiPciIoAttributeOperationEnable,
  EfiPciIoAttributeOperationDisable,
  EfiPciIoAttributeOperationSupported,
  EfiPciIoAttributeOperationMaximum
};

// BarIndex that addresses the bus directly instead of a BAR.
#define EFI_PCI_IO_PASS_THROUGH_BAR 0xff

// Needed early because the access tables below take a This pointer to the protocol that contains
// them.
struct EFI_PCI_IO_PROTOCOL;

// Offset is in bytes from the start of the BAR, but Count is in elements of Width: Count 4 with
// Uint32 moves 16 bytes.
struct EFI_PCI_IO_PROTOCOL_ACCESS {
  EFI_STATUS(EFIAPI *Read)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex, UINT64 Offset,
                           UINTN Count, VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                            UINT64 Offset, UINTN Count, VOID *Buffer);
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_ACCESS) == 16);

// Configuration space has no BAR, so BarIndex is gone and Offset is 32 bits wide.
struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
  EFI_STATUS(EFIAPI *Read)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                           VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                            VOID *Buffer);
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS) == 16);

struct EFI_PCI_IO_PROTOCOL {
  // Reads until (value & Mask) == Value or Delay, in 100 ns units, runs out. Result receives the
  // last value read, on a timeout too.
  EFI_STATUS(EFIAPI *PollMem)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                              UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  EFI_STATUS(EFIAPI *PollIo)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                             UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64 *Result);
  // These three are embedded tables, not pointers, so each takes 16 bytes and moves the members
  // after it.
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  EFI_STATUS(EFIAPI *CopyMem)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 DestBarIndex,
                              UINT64 DestOffset, UINT8 SrcBarIndex, UINT64 SrcOffset, UINTN Count);
  // NumberOfBytes is in and out: fewer bytes than asked may be mapped, so check it and map the
  // rest separately. Program the device with DeviceAddress, never HostAddress, and keep Mapping
  // for Unmap.
  EFI_STATUS(EFIAPI *Map)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_OPERATION Operation, VOID *HostAddress,
                          UINTN *NumberOfBytes, EFI_PHYSICAL_ADDRESS *DeviceAddress, VOID **Mapping);
  // Call it once the device has finished and before the CPU reads what the device wrote, since
  // data may reach the host buffer only here.
  EFI_STATUS(EFIAPI *Unmap)(EFI_PCI_IO_PROTOCOL *This, VOID *Mapping);
  // Provides memory fit for a common-buffer mapping; Pages counts 4 KB units, and FreeBuffer needs
  // the same count.
  EFI_STATUS(EFIAPI *AllocateBuffer)(EFI_PCI_IO_PROTOCOL *This, EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                     UINTN Pages, VOID **HostAddress, UINT64 Attributes);
  EFI_STATUS(EFIAPI *FreeBuffer)(EFI_PCI_IO_PROTOCOL *This, UINTN Pages, VOID *HostAddress);
  // Pushes posted writes from the bridge to system memory; it does not flush writes to device
  // registers.
  EFI_STATUS(EFIAPI *Flush)(EFI_PCI_IO_PROTOCOL *This);
  EFI_STATUS(EFIAPI *GetLocation)(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber, UINTN *BusNumber,
                                  UINTN *DeviceNumber, UINTN *FunctionNumber);
  EFI_STATUS(EFIAPI *Attributes)(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                 UINT64 Attributes, UINT64 *Result);
  // Resources returns a pool-allocated descriptor list that the caller frees.
  EFI_STATUS(EFIAPI *GetBarAttributes)(EFI_PCI_IO_PROTOCOL *This, UINT8 BarIndex, UINT64 *Supports,
                                       VOID **Resources);
  EFI_STATUS(EFIAPI *SetBarAttributes)(EFI_PCI_IO_PROTOCOL *This, UINT64 Attributes, UINT8 BarIndex, UINT64 *Offset,
                                       UINT64 *Length);
  UINT64 RomSize;
  VOID *RomImage;
};
// Mem, Io and Pci fill 16 to 63, so CopyMem starts at 64. The two ROM members after the last
// function make up the final 16 of the 160 bytes.
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Mem) == 16 && offsetof(EFI_PCI_IO_PROTOCOL, Io) == 32 &&
              offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 48 && offsetof(EFI_PCI_IO_PROTOCOL, CopyMem) == 64 &&
              offsetof(EFI_PCI_IO_PROTOCOL, Flush) == 104 && offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 112 &&
              offsetof(EFI_PCI_IO_PROTOCOL, SetBarAttributes) == 136 && offsetof(EFI_PCI_IO_PROTOCOL, RomSize) == 144 &&
              offsetof(EFI_PCI_IO_PROTOCOL, RomImage) == 152 && sizeof(EFI_PCI_IO_PROTOCOL) == 160);
