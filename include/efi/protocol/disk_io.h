// Disk I/O protocol: byte-addressed access on top of Block I/O.
#pragma once
#include "efi/system_table.h"

// Reads and writes any byte range of a disk, sparing callers the block size and alignment rules of
// Block I/O.
#define EFI_DISK_IO_PROTOCOL_GUID \
  EFI_GUID_INIT(0xce345171, 0xba0b, 0x11d2, 0x8e, 0x4f, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gEfiDiskIoProtocolGuid = EFI_DISK_IO_PROTOCOL_GUID;
#define EFI_DISK_IO_PROTOCOL_REVISION 0x00010000ULL

struct EFI_DISK_IO_PROTOCOL {
  UINT64 Revision;
  // Offset is in bytes: 4 bytes at offset 510 cross a 512-byte block boundary in one call. MediaId
  // must match the medium now present, or the call fails.
  EFI_STATUS(EFIAPI *ReadDisk)(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                               VOID *Buffer);
  EFI_STATUS(EFIAPI *WriteDisk)(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                const VOID *Buffer);
};
static_assert(offsetof(EFI_DISK_IO_PROTOCOL, ReadDisk) == 8 && offsetof(EFI_DISK_IO_PROTOCOL, WriteDisk) == 16 &&
              sizeof(EFI_DISK_IO_PROTOCOL) == 24);
