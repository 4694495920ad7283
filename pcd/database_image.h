// The configuration-database image: its header, and bounded reads of its tables.
//
// An image is trusted only after CheckDatabaseHeader and OpenDatabaseImage have passed
// it, and even then every read goes through the bounded helpers below: token writes land
// inside the image, so a hostile image can rewrite its own tables after it was checked.
// The header's offsets and counts are therefore copied out once and never re-read.
#pragma once
#include "efi/status.h"

namespace knobstore {

#define PCD_DATABASE_SIGNATURE_GUID \
  EFI_GUID_INIT(0x3c7d193c, 0x682c, 0x4c14, 0xa6, 0x8f, 0x55, 0x2d, 0xea, 0x4f, 0x43, 0x7e)

struct PcdDatabaseHeader {
  EFI_GUID Signature;
  UINT32 BuildVersion;  // not read by the service
  UINT32 Length;
  UINT64 SystemSkuId;
  UINT32 UninitDataSize;
  UINT32 LocalTokenTableOffset;
  UINT32 ExMapTableOffset;
  UINT32 GuidTableOffset;
  UINT32 StringTableOffset;
  UINT32 SizeTableOffset;
  UINT32 SkuIdTableOffset;
  UINT32 PcdNameTableOffset;
  UINT16 LocalTokenCount;
  UINT16 ExTokenCount;
  UINT16 GuidTableCount;
  UINT16 Pad;
};
static_assert(sizeof(PcdDatabaseHeader) == 72 && offsetof(PcdDatabaseHeader, Length) == 20 &&
              offsetof(PcdDatabaseHeader, SystemSkuId) == 24 && offsetof(PcdDatabaseHeader, UninitDataSize) == 32 &&
              offsetof(PcdDatabaseHeader, LocalTokenTableOffset) == 36 &&
              offsetof(PcdDatabaseHeader, ExMapTableOffset) == 40 && offsetof(PcdDatabaseHeader, GuidTableOffset) == 44 &&
              offsetof(PcdDatabaseHeader, StringTableOffset) == 48 && offsetof(PcdDatabaseHeader, SizeTableOffset) == 52 &&
              offsetof(PcdDatabaseHeader, SkuIdTableOffset) == 56 &&
              offsetof(PcdDatabaseHeader, PcdNameTableOffset) == 60 &&
              offsetof(PcdDatabaseHeader, LocalTokenCount) == 64 && offsetof(PcdDatabaseHeader, ExTokenCount) == 66 &&
              offsetof(PcdDatabaseHeader, GuidTableCount) == 68);

constexpr UINT32 ExMapEntrySize = 8;   // u32 ex token number, u16 token number, u16 GUID index
constexpr UINT32 NameEntrySize = 8;    // u32 token-space name offset, u32 token name offset
constexpr UINT32 HiiEntrySize = 20;

// A checked image. Offsets are from Base.
struct DatabaseImage {
  UINT8 *Base;
  UINT32 Length;  // bytes of the stored image
  UINT32 Span;    // Length + UninitDataSize: every byte the service may read or write
  UINT32 LocalTokenTable;
  UINT32 ExMap;
  UINT32 GuidTable;
  UINT32 StringTable;
  UINT32 SizeTable;
  UINT32 SkuIdTable;
  UINT32 NameTable;  // 0: no names
  // The first size-table entry of each token (IndexSizeTable), so that finding a pointer
  // token's sizes does not walk every token before it.
  UINT32 *SizeIndex;
  UINT16 LocalTokenCount;
  UINT16 ExTokenCount;
  UINT16 GuidTableCount;
  UINTN FirstToken;  // database token number of the image's first token, minus one
};

// Whether Size bytes at Offset lie inside the image.
inline bool InImage(const DatabaseImage &Image, UINT64 Offset, UINT64 Size) {
  return Offset <= Image.Span && Size <= Image.Span - Offset;
}

bool ReadImage16(const DatabaseImage &Image, UINT64 Offset, UINT16 *Value);
bool ReadImage32(const DatabaseImage &Image, UINT64 Offset, UINT32 *Value);
bool ReadImage64(const DatabaseImage &Image, UINT64 Offset, UINT64 *Value);
bool WriteImage16(const DatabaseImage &Image, UINT64 Offset, UINT16 Value);
bool WriteImage64(const DatabaseImage &Image, UINT64 Offset, UINT64 Value);

// The UCS-2 string at Offset in the string table, or null unless it starts at an even
// image offset and its terminator lies inside the image.
const CHAR16 *ImageUcs2String(const DatabaseImage &Image, UINT32 Offset);
// The 8-bit string at Offset in the string table and its length, or null unless its
// terminator lies inside the image.
const CHAR8 *ImageAsciiString(const DatabaseImage &Image, UINT32 Offset, UINTN *Length);

// The GUID-table entry Index, or null past the table.
const EFI_GUID *ImageGuid(const DatabaseImage &Image, UINTN Index);
// The GUID-table position of a GUID equal to Guid; false when absent (or Guid is null).
bool FindImageGuid(const DatabaseImage &Image, const EFI_GUID *Guid, UINT16 *Index);

// Reads the header of a stored image of Available bytes, refusing anything that is not a
// database image or claims more than it has: EFI_VOLUME_CORRUPTED.
EFI_STATUS CheckDatabaseHeader(const VOID *Stored, UINTN Available, PcdDatabaseHeader *Header);

// Takes the image at Base (header already checked, Span bytes addressable) and checks
// that every table lies inside the stored image. Token contents are checked later, once
// both images are numbered (CheckDatabaseTokens).
EFI_STATUS OpenDatabaseImage(UINT8 *Base, const PcdDatabaseHeader &Header, DatabaseImage *Image);

UINT64 ImageSystemSkuId(const DatabaseImage &Image);

}  // namespace knobstore
