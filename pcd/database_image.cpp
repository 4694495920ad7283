/*
 * Turns a stored image into a DatabaseImage and gives bounded access to its bytes.
 * CheckDatabaseHeader comes first and settles the sizes; OpenDatabaseImage then relies on them to
 * check where the tables lie and copies their offsets and counts. The read, write and string
 * helpers test each access against Span, which includes the uninitialised tail, whereas the tables
 * themselves must fit within Length.
 */
#include "database_image.h"

#include "base/byte_order.h"
#include "base/memory.h"

namespace knobstore {

namespace {

// The largest image the service accepts: offsets and sizes stay 32-bit.
constexpr UINT64 MaxImageSpan = 0xFFFFFFFFULL;

// Comparing with the room left avoids adding Offset and bytes. Three 8-byte entries at offset 100
// of a 120-byte image need 24 bytes where 20 remain, so they are refused. An empty table may start
// exactly at Length.
bool TableInside(UINT32 Offset, UINT64 EntrySize, UINT64 Count, UINT32 Length) {
  UINT64 bytes = EntrySize * Count;  // both factors are at most 32 bits wide
  return Offset <= Length && bytes <= Length - static_cast<UINT64>(Offset);
}

}  // namespace

bool ReadImage16(const DatabaseImage &Image, UINT64 Offset, UINT16 *Value) {
  // On failure Value is left untouched, so callers must test the result or set a default first.
  // The wider reads behave the same way.
  if (!InImage(Image, Offset, 2)) return false;
  *Value = ReadLittleEndian16(Image.Base + Offset);
  return true;
}

bool ReadImage32(const DatabaseImage &Image, UINT64 Offset, UINT32 *Value) {
  if (!InImage(Image, Offset, 4)) return false;
  *Value = ReadLittleEndian32(Image.Base + Offset);
  return true;
}

bool ReadImage64(const DatabaseImage &Image, UINT64 Offset, UINT64 *Value) {
  if (!InImage(Image, Offset, 8)) return false;
  *Value = ReadLittleEndian64(Image.Base + Offset);
  return true;
}

bool WriteImage16(const DatabaseImage &Image, UINT64 Offset, UINT16 Value) {
  // A write that does not fit whole is refused before any byte changes.
  if (!InImage(Image, Offset, 2)) return false;
  WriteLittleEndian16(Image.Base + Offset, Value);
  return true;
}

bool WriteImage64(const DatabaseImage &Image, UINT64 Offset, UINT64 Value) {
  if (!InImage(Image, Offset, 8)) return false;
  WriteLittleEndian64(Image.Base + Offset, Value);
  return true;
}

const CHAR16 *ImageUcs2String(const DatabaseImage &Image, UINT32 Offset) {
  UINT64 start = static_cast<UINT64>(Image.StringTable) + Offset;
  if (start % 2 != 0) return nullptr;
  // The scan runs up to Span, so a terminator in the tail past Length is accepted. The result
  // points into the image and is not a copy.
  for (UINT64 at = start; InImage(Image, at, 2); at += 2) {
    if (ReadLittleEndian16(Image.Base + at) == 0) return reinterpret_cast<const CHAR16 *>(Image.Base + start);
  }
  return nullptr;
}

const CHAR8 *ImageAsciiString(const DatabaseImage &Image, UINT32 Offset, UINTN *Length) {
  UINT64 start = static_cast<UINT64>(Image.StringTable) + Offset;
  // Length leaves out the terminator: an empty string gives a valid pointer and length 0.
  for (UINT64 at = start; InImage(Image, at, 1); ++at) {
    if (Image.Base[at] == 0) {
      *Length = at - start;
      return reinterpret_cast<const CHAR8 *>(Image.Base + start);
    }
  }
  return nullptr;
}

const EFI_GUID *ImageGuid(const DatabaseImage &Image, UINTN Index) {
  // The count was checked against the stored image on opening, so this test alone keeps the entry
  // inside it. The returned pointer is good only while the image's memory is.
  if (Index >= Image.GuidTableCount) return nullptr;
  return reinterpret_cast<const EFI_GUID *>(Image.Base + Image.GuidTable + Index * sizeof(EFI_GUID));
}

bool FindImageGuid(const DatabaseImage &Image, const EFI_GUID *Guid, UINT16 *Index) {
  if (Guid == nullptr) return false;
  // If the table holds duplicates, the lowest index is returned.
  for (UINT16 i = 0; i < Image.GuidTableCount; ++i) {
    if (CompareMem(ImageGuid(Image, i), Guid, sizeof(EFI_GUID)) == 0) {
      *Index = i;
      return true;
    }
  }
  return false;
}

EFI_STATUS CheckDatabaseHeader(const VOID *Stored, UINTN Available, PcdDatabaseHeader *Header) {
  if (Stored == nullptr || Available < sizeof(PcdDatabaseHeader)) return EFI_VOLUME_CORRUPTED;
  // The checks below use this copy, not the stored bytes. Header is filled in even when one of
  // them then fails.
  CopyMem(Header, Stored, sizeof(PcdDatabaseHeader));
  const EFI_GUID signature = PCD_DATABASE_SIGNATURE_GUID;
  if (Header->Signature != signature) return EFI_VOLUME_CORRUPTED;
  if (Header->Length < sizeof(PcdDatabaseHeader) || Header->Length > Available) return EFI_VOLUME_CORRUPTED;
  // OpenDatabaseImage adds these two fields in 32 bits to form Span; this limit keeps that sum
  // from wrapping.
  if (static_cast<UINT64>(Header->Length) + Header->UninitDataSize > MaxImageSpan) return EFI_VOLUME_CORRUPTED;
  return EFI_SUCCESS;
}

EFI_STATUS OpenDatabaseImage(UINT8 *Base, const PcdDatabaseHeader &Header, DatabaseImage *Image) {
  const UINT32 length = Header.Length;
  if (!TableInside(Header.LocalTokenTableOffset, 4, Header.LocalTokenCount, length) ||
      !TableInside(Header.ExMapTableOffset, ExMapEntrySize, Header.ExTokenCount, length) ||
      !TableInside(Header.GuidTableOffset, sizeof(EFI_GUID), Header.GuidTableCount, length) ||
      !TableInside(Header.StringTableOffset, 1, 0, length) || !TableInside(Header.SizeTableOffset, 2, 0, length) ||
      !TableInside(Header.SkuIdTableOffset, 8, 1, length))
    return EFI_VOLUME_CORRUPTED;
  if (Header.PcdNameTableOffset != 0 &&
      !TableInside(Header.PcdNameTableOffset, NameEntrySize, Header.LocalTokenCount, length))
    return EFI_VOLUME_CORRUPTED;
  // PrepareConfigDatabase subtracts the ex count from the token count, which would wrap if it were
  // larger.
  if (Header.ExTokenCount > Header.LocalTokenCount) return EFI_VOLUME_CORRUPTED;
  // GUIDs are handed out by pointer (token spaces, variable vendors), so they must be
  // aligned as EFI_GUID is.
  if (Header.GuidTableOffset % 4 != 0) return EFI_VOLUME_CORRUPTED;
  // The table is a 64-bit count followed by 8-byte entries. With length 200 and offset 160, 32
  // bytes remain after the count, so at most 4 entries fit. The table check above ensures that the
  // subtraction cannot go below zero.
  UINT64 skuRoom = (length - static_cast<UINT64>(Header.SkuIdTableOffset) - 8) / 8;
  if (ReadLittleEndian64(Base + Header.SkuIdTableOffset) > skuRoom) return EFI_VOLUME_CORRUPTED;

  Image->Base = Base;
  Image->Length = length;
  Image->Span = length + Header.UninitDataSize;
  Image->LocalTokenTable = Header.LocalTokenTableOffset;
  Image->ExMap = Header.ExMapTableOffset;
  Image->GuidTable = Header.GuidTableOffset;
  Image->StringTable = Header.StringTableOffset;
  Image->SizeTable = Header.SizeTableOffset;
  Image->SkuIdTable = Header.SkuIdTableOffset;
  Image->NameTable = Header.PcdNameTableOffset;
  // CheckDatabaseTokens builds the index later; until then null means that there is none to free.
  Image->SizeIndex = nullptr;
  Image->LocalTokenCount = Header.LocalTokenCount;
  Image->ExTokenCount = Header.ExTokenCount;
  Image->GuidTableCount = Header.GuidTableCount;
  Image->FirstToken = 0;
  return EFI_SUCCESS;
}

UINT64 ImageSystemSkuId(const DatabaseImage &Image) {
  UINT64 sku = 0;
  // Read from the image each time, so a SKU written there after opening is seen. If the read
  // fails, the result is 0.
  ReadImage64(Image, offsetof(PcdDatabaseHeader, SystemSkuId), &sku);
  return sku;
}

}  // namespace knobstore
