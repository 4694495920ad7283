// CPU I/O 2 protocol: processor memory and I/O space access.
#pragma once
#include "efi/system_table.h"

// Accesses memory and I/O ports through two pairs of the same calls, Mem and Io. Width sets the
// unit size and how addresses advance; Count is in units, so 4 with EfiCpuIoWidthUint32 moves 16
// bytes.
#define EFI_CPU_IO2_PROTOCOL_GUID \
  EFI_GUID_INIT(0xad61f191, 0xae5f, 0x4c0e, 0xb9, 0xfa, 0xe8, 0x69, 0xd2, 0x88, 0xc6, 0x4f)
inline constexpr EFI_GUID gEfiCpuIo2ProtocolGuid = EFI_CPU_IO2_PROTOCOL_GUID;

// The low two bits give the size: EfiCpuIoWidthFifoUint32 is 6, and 1 << (6 & 3) is 4 bytes.
enum EFI_CPU_IO_PROTOCOL_WIDTH : UINT32 {
  EfiCpuIoWidthUint8,
  EfiCpuIoWidthUint16,
  EfiCpuIoWidthUint32,
  EfiCpuIoWidthUint64,
  // Fifo widths keep the address fixed while the buffer advances; Fill widths do the reverse.
  EfiCpuIoWidthFifoUint8,
  EfiCpuIoWidthFifoUint16,
  EfiCpuIoWidthFifoUint32,
  EfiCpuIoWidthFifoUint64,
  EfiCpuIoWidthFillUint8,
  EfiCpuIoWidthFillUint16,
  EfiCpuIoWidthFillUint32,
  EfiCpuIoWidthFillUint64,
  EfiCpuIoWidthMaximum
};

struct EFI_CPU_IO2_PROTOCOL;

struct EFI_CPU_IO_PROTOCOL_ACCESS {
  EFI_STATUS(EFIAPI *Read)(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                           VOID *Buffer);
  EFI_STATUS(EFIAPI *Write)(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                            VOID *Buffer);
};
static_assert(sizeof(EFI_CPU_IO_PROTOCOL_ACCESS) == 16);

struct EFI_CPU_IO2_PROTOCOL {
  EFI_CPU_IO_PROTOCOL_ACCESS Mem;
  EFI_CPU_IO_PROTOCOL_ACCESS Io;
};
static_assert(offsetof(EFI_CPU_IO2_PROTOCOL, Io) == 16 && sizeof(EFI_CPU_IO2_PROTOCOL) == 32);
