// How one token is laid out in its image: the local-token word, SKU heads and elements,
// size-table entries, HII entries, and where the value is kept. Every function reads
// through the bounded image helpers and fails (false) rather than leave the image.
#pragma once
#include "database_image.h"

namespace knobstore {

constexpr UINT32 TokenSkuBit = 0x20000000U;
constexpr UINT32 TokenBooleanBit = 0x00100000U;
constexpr UINT32 TokenLocationMask = 0x00EFFFFFU;
constexpr UINT16 HiiPropertyLockVariable = 0x0001;

// The type nibble with the SKU bit taken out.
enum class TokenType : UINT32 { Data = 0x0, String = 0x1, Vpd = 0x4, Hii = 0x8, HiiString = 0x9, Unknown = 0xF };

struct LocalTokenWord {
  UINT32 Raw;

  TokenType Type() const {
    UINT32 nibble = (Raw >> 28) & 0xD;
    switch (nibble) {
      case 0x0: return TokenType::Data;
      case 0x1: return TokenType::String;
      case 0x4: return TokenType::Vpd;
      case 0x8: return TokenType::Hii;
      case 0x9: return TokenType::HiiString;
      default: return TokenType::Unknown;
    }
  }
  bool IsHii() const { return Type() == TokenType::Hii || Type() == TokenType::HiiString; }
  bool HasSku() const { return (Raw & TokenSkuBit) != 0; }
  UINT32 DatumSize() const { return (Raw >> 24) & 0xF; }
  bool IsPointer() const { return DatumSize() == 0; }
  UINT32 Location() const { return Raw & TokenLocationMask; }
};

// A token of one image: the image and the token's index in its local-token table.
struct ImageToken {
  const DatabaseImage *Image;
  UINT32 Index;
};

bool ReadLocalTokenWord(const ImageToken &Token, LocalTokenWord *Word);

// A SKU token's head: where its elements start and where its SKU-id table is.
struct SkuHead {
  UINT32 Start;
  UINT32 SkuTable;
  UINT64 SkuCount;
};
bool ReadSkuHead(const DatabaseImage &Image, UINT32 Location, SkuHead *Head);

// The element a SKU token uses under SkuId: the position of SkuId in its SKU-id table,
// else that of SKU 0; false when neither is listed.
bool SkuPosition(const DatabaseImage &Image, const SkuHead &Head, UINT64 SkuId, UINT64 *Position);

// A token with its SKU choice made: the word's type and size bits (SKU bit cleared) and
// the image offset of its value slot.
struct ResolvedToken {
  LocalTokenWord Word;
  UINT32 Location;
};
bool ResolveSkuElement(const ImageToken &Token, LocalTokenWord Word, UINT64 Position, ResolvedToken *Resolved);
bool ResolveForSku(const ImageToken &Token, UINT64 SkuId, ResolvedToken *Resolved);

// Size-table entries of a token: 0 for a value of fixed size; a pointer token without SKU
// (or a VPD one) has {maximum, current}; a SKU pointer token has its maximum followed by
// one current size per SKU id.
bool SizeEntryCount(const DatabaseImage &Image, LocalTokenWord Word, UINT32 *Count);
// Fills Image->SizeIndex: each token's first entry is the sum of the entry counts of the
// tokens before it. EFI_VOLUME_CORRUPTED when a count cannot be read or the entries run
// past the stored image; EFI_OUT_OF_RESOURCES.
EFI_STATUS IndexSizeTable(DatabaseImage *Image);
bool SizeTableIndex(const ImageToken &Token, UINT32 *Index);
bool PointerTokenMaximum(const ImageToken &Token, UINT16 *Maximum);
// The current size (never above the maximum) of a pointer token under SkuId; a VPD
// token's size is its maximum. Zero when the token cannot be read.
UINT16 GetPointerTokenSize(const ImageToken &Token, UINT64 SkuId, UINT16 *Maximum);
// Stores a new current size. Refused (false) for VPD tokens, non-pointer tokens, and sizes
// above the maximum, which set *Size to the maximum.
bool SetPointerTokenSize(const ImageToken &Token, UINT64 SkuId, UINTN *Size);

struct HiiEntry {
  UINT32 NameOffset;
  UINT32 DefaultOffset;
  UINT16 GuidIndex;
  UINT16 Offset;
  UINT32 Attributes;
  UINT16 Property;
};
bool ReadHiiEntry(const DatabaseImage &Image, UINT32 Location, HiiEntry *Entry);
// The variable name and vendor GUID of an entry; false when either is not in the image.
bool HiiVariable(const DatabaseImage &Image, const HiiEntry &Entry, const CHAR16 **Name, const EFI_GUID **Guid);

// Where a token's value is kept: image bytes for data and string tokens, the VPD address,
// or the default storage of an HII token. Size is the room the value has (its datum size,
// or the maximum of a pointer token); Readable the bytes that may be read from Address.
struct TokenStorage {
  UINT8 *Address;
  UINTN Size;
  UINTN Readable;
};
bool LocateTokenStorage(const ImageToken &Token, const ResolvedToken &Resolved, TokenStorage *Storage);

}  // namespace knobstore
