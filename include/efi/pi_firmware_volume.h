// Firmware volume layout: the volume header, its block map and extended header, and the
// volume attributes (EFI_FVB_ATTRIBUTES_2).
#pragma once
#include "efi/types.h"

// Describes the front of a firmware volume, from which a reader finds its files and its flash
// blocks. Signature and Checksum tell a header from other bytes, so they are tested before the
// lengths are used. FileSystemGuid then names the file format; the second GUID marks volumes that
// can hold large files. The files start after HeaderLength bytes or, if there is an extended
// header, after that, rounded up to 8 bytes.
#define EFI_FIRMWARE_FILE_SYSTEM2_GUID \
  EFI_GUID_INIT(0x8c8ce578, 0x8a3d, 0x4f1c, 0x99, 0x35, 0x89, 0x61, 0x85, 0xc3, 0x2d, 0xd3)
inline constexpr EFI_GUID gEfiFirmwareFileSystem2Guid = EFI_FIRMWARE_FILE_SYSTEM2_GUID;
#define EFI_FIRMWARE_FILE_SYSTEM3_GUID \
  EFI_GUID_INIT(0x5473c07a, 0x3dcb, 0x4dca, 0xbd, 0x6f, 0x1e, 0x96, 0x89, 0xe7, 0x34, 0x9a)
inline constexpr EFI_GUID gEfiFirmwareFileSystem3Guid = EFI_FIRMWARE_FILE_SYSTEM3_GUID;

typedef UINT32 EFI_FVB_ATTRIBUTES_2;
#define EFI_FVB2_READ_DISABLED_CAP 0x00000001U
#define EFI_FVB2_READ_ENABLED_CAP 0x00000002U
#define EFI_FVB2_READ_STATUS 0x00000004U
#define EFI_FVB2_WRITE_DISABLED_CAP 0x00000008U
#define EFI_FVB2_WRITE_ENABLED_CAP 0x00000010U
#define EFI_FVB2_WRITE_STATUS 0x00000020U
#define EFI_FVB2_LOCK_CAP 0x00000040U
#define EFI_FVB2_LOCK_STATUS 0x00000080U
#define EFI_FVB2_STICKY_WRITE 0x00000200U
#define EFI_FVB2_MEMORY_MAPPED 0x00000400U
// Value of an erased bit: when set, free space reads 0xFF and a file's State byte has to be
// inverted before its bits are tested.
#define EFI_FVB2_ERASE_POLARITY 0x00000800U
#define EFI_FVB2_READ_LOCK_CAP 0x00001000U
#define EFI_FVB2_READ_LOCK_STATUS 0x00002000U
#define EFI_FVB2_WRITE_LOCK_CAP 0x00004000U
#define EFI_FVB2_WRITE_LOCK_STATUS 0x00008000U
// A field holding the power of two: (Attributes & 0x001F0000) >> 16 equal to 4 means 16-byte
// alignment.
#define EFI_FVB2_ALIGNMENT 0x001F0000U
#define EFI_FVB2_WEAK_ALIGNMENT 0x80000000U

// The block map ends with an entry of two zeros.
struct EFI_FV_BLOCK_MAP_ENTRY {
  // One run of equal blocks: 16 blocks of 0x1000 bytes cover 0x10000 bytes of the volume.
  UINT32 NumBlocks;
  UINT32 Length;
};
static_assert(sizeof(EFI_FV_BLOCK_MAP_ENTRY) == 8);

#define EFI_FVH_SIGNATURE 0x4856465FU  // "_FVH"
#define EFI_FVH_REVISION 0x02

struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  EFI_FVB_ATTRIBUTES_2 Attributes;
  // Counts the whole block map with its terminator. One run gives 56 + 8 + 8 = 72, more than the
  // 64 of sizeof.
  UINT16 HeaderLength;
  UINT16 Checksum;         // the header's 16-bit words sum to zero
  UINT16 ExtHeaderOffset;  // 0: no extended header
  UINT8 Reserved[1];
  UINT8 Revision;
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid) == 16 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 32 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 40 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes) == 44 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 48 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum) == 50 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset) == 52 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision) == 55 &&
              offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) == 56 && sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 64);

struct EFI_FIRMWARE_VOLUME_EXT_HEADER {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize) == 16 &&
              sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) == 20);

struct EFI_FIRMWARE_VOLUME_EXT_ENTRY {
  // Counts this header too and leads to the next entry, so a value below 4 cannot be stepped over.
  UINT16 ExtEntrySize;
  UINT16 ExtEntryType;
};
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_ENTRY) == 4);
