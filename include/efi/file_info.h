// Information records of the File protocol's GetInfo and SetInfo, with their type GUIDs.
// Each ends in a NUL-terminated name; the SIZE_OF_ macros give the fixed part.
#pragma once
#include "efi/types.h"

// Lays out variable-length records and the GUIDs that tell them apart. The one-element array at
// the end of each stands for a string of any length, so a buffer is sized from the fixed part plus
// the string, and the assertions pin the offsets.
#define EFI_FILE_INFO_ID \
  EFI_GUID_INIT(0x09576e92, 0x6d3f, 0x11d2, 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gEfiFileInfoGuid = EFI_FILE_INFO_ID;
#define EFI_FILE_SYSTEM_INFO_ID \
  EFI_GUID_INIT(0x09576e93, 0x6d3f, 0x11d2, 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b)
inline constexpr EFI_GUID gEfiFileSystemInfoGuid = EFI_FILE_SYSTEM_INFO_ID;
#define EFI_FILE_SYSTEM_VOLUME_LABEL_ID \
  EFI_GUID_INIT(0xdb47d7d3, 0xfe81, 0x11d3, 0x9a, 0x35, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d)
inline constexpr EFI_GUID gEfiFileSystemVolumeLabelGuid = EFI_FILE_SYSTEM_VOLUME_LABEL_ID;

struct EFI_FILE_INFO {
  UINT64 Size;  // of the whole record, name included
  UINT64 FileSize;
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  // The rest of the name runs on past the struct, so copying the struct by value cuts it off.
  CHAR16 FileName[1];
};
// Differs from sizeof, which counts tail padding up to 88: the name "a.txt" needs 80 + 6 * 2 = 92
// bytes with its NUL.
#define SIZE_OF_EFI_FILE_INFO offsetof(EFI_FILE_INFO, FileName)
static_assert(offsetof(EFI_FILE_INFO, FileSize) == 8 && offsetof(EFI_FILE_INFO, PhysicalSize) == 16 &&
              offsetof(EFI_FILE_INFO, CreateTime) == 24 && offsetof(EFI_FILE_INFO, LastAccessTime) == 40 &&
              offsetof(EFI_FILE_INFO, ModificationTime) == 56 && offsetof(EFI_FILE_INFO, Attribute) == 72 &&
              SIZE_OF_EFI_FILE_INFO == 80 && sizeof(EFI_FILE_INFO) == 88);

struct EFI_FILE_SYSTEM_INFO {
  UINT64 Size;  // of the whole record, label included
  // Seven padding bytes follow, to align VolumeSize at 16.
  BOOLEAN ReadOnly;
  UINT64 VolumeSize;
  UINT64 FreeSpace;
  UINT32 BlockSize;
  CHAR16 VolumeLabel[1];
};
// A three-character label makes the record 36 + 4 * 2 = 44 bytes.
#define SIZE_OF_EFI_FILE_SYSTEM_INFO offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel)
static_assert(offsetof(EFI_FILE_SYSTEM_INFO, ReadOnly) == 8 && offsetof(EFI_FILE_SYSTEM_INFO, VolumeSize) == 16 &&
              offsetof(EFI_FILE_SYSTEM_INFO, FreeSpace) == 24 && offsetof(EFI_FILE_SYSTEM_INFO, BlockSize) == 32 &&
              SIZE_OF_EFI_FILE_SYSTEM_INFO == 36 && sizeof(EFI_FILE_SYSTEM_INFO) == 40);

struct EFI_FILE_SYSTEM_VOLUME_LABEL {
  CHAR16 VolumeLabel[1];
};
// Zero because the record is the bare label, with no Size field to tell its length.
#define SIZE_OF_EFI_FILE_SYSTEM_VOLUME_LABEL offsetof(EFI_FILE_SYSTEM_VOLUME_LABEL, VolumeLabel)
static_assert(sizeof(EFI_FILE_SYSTEM_VOLUME_LABEL) == 2 && SIZE_OF_EFI_FILE_SYSTEM_VOLUME_LABEL == 0);
