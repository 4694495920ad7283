// Block I/O protocol and its media record.
#pragma once
#include "efi/system_table.h"

// Reads and writes a device in whole blocks. A caller looks at Media first, then passes its
// MediaId with each transfer so that a swapped medium is reported instead of being accessed by
// mistake. BufferSize has to be a multiple of BlockSize, and Buffer has to meet IoAlign.
#define EFI_BLOCK_IO_PROTOCOL_GUID \
  EFI_GUID_INIT(0x964e5b21, 0x6459, 0x11d2, 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gEfiBlockIoProtocolGuid = EFI_BLOCK_IO_PROTOCOL_GUID;

#define EFI_BLOCK_IO_PROTOCOL_REVISION 0x00010000ULL
#define EFI_BLOCK_IO_PROTOCOL_REVISION2 0x00020001ULL
// Equals 0x2001F, above REVISION2, so Revision can be compared with >= before the later media
// fields are read.
#define EFI_BLOCK_IO_PROTOCOL_REVISION3 ((2ULL << 16) | 31ULL)

struct EFI_BLOCK_IO_MEDIA {
  UINT32 MediaId;
  BOOLEAN RemovableMedia;
  BOOLEAN MediaPresent;
  // TRUE for a partition, whose block numbers count from its own start, not the disk's.
  BOOLEAN LogicalPartition;
  BOOLEAN ReadOnly;
  BOOLEAN WriteCaching;
  UINT32 BlockSize;
  // 0 and 1 allow any buffer address; other values are powers of two.
  UINT32 IoAlign;
  // An address, not a count: 2047 with 512-byte blocks means 2048 * 512 = 1 MB.
  EFI_LBA LastBlock;
  // Revision 2
  EFI_LBA LowestAlignedLba;
  UINT32 LogicalBlocksPerPhysicalBlock;
  // Revision 3
  UINT32 OptimalTransferLengthGranularity;
};
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, RemovableMedia) == 4 && offsetof(EFI_BLOCK_IO_MEDIA, ReadOnly) == 7 &&
              offsetof(EFI_BLOCK_IO_MEDIA, WriteCaching) == 8 && offsetof(EFI_BLOCK_IO_MEDIA, BlockSize) == 12 &&
              offsetof(EFI_BLOCK_IO_MEDIA, IoAlign) == 16 && offsetof(EFI_BLOCK_IO_MEDIA, LastBlock) == 24 &&
              offsetof(EFI_BLOCK_IO_MEDIA, LowestAlignedLba) == 32 &&
              offsetof(EFI_BLOCK_IO_MEDIA, LogicalBlocksPerPhysicalBlock) == 40 &&
              offsetof(EFI_BLOCK_IO_MEDIA, OptimalTransferLengthGranularity) == 44 &&
              sizeof(EFI_BLOCK_IO_MEDIA) == 48);

struct EFI_BLOCK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_BLOCK_IO_MEDIA *Media;
  EFI_STATUS(EFIAPI *Reset)(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
  EFI_STATUS(EFIAPI *ReadBlocks)(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                 VOID *Buffer);
  EFI_STATUS(EFIAPI *WriteBlocks)(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                  const VOID *Buffer);
  // With WriteCaching set, written blocks may not be on the medium until this returns
  // successfully.
  EFI_STATUS(EFIAPI *FlushBlocks)(EFI_BLOCK_IO_PROTOCOL *This);
};
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, Media) == 8 && offsetof(EFI_BLOCK_IO_PROTOCOL, Reset) == 16 &&
              offsetof(EFI_BLOCK_IO_PROTOCOL, ReadBlocks) == 24 && offsetof(EFI_BLOCK_IO_PROTOCOL, FlushBlocks) == 40 &&
              sizeof(EFI_BLOCK_IO_PROTOCOL) == 48);
