/*
 * Decodes where a token's value and its sizes sit in a database image. The path starts at the
 * local-token word; for a token with SKUs the word points at a head, from which a SKU id is turned
 * into a position and then an element offset, and LocateTokenStorage follows the resulting slot to
 * the value. Sizes of pointer tokens live in a separate table of 16-bit entries, reached through
 * the index that IndexSizeTable builds, so that must run before a pointer token's size is asked
 * for.
 */
#include "token_layout.h"

#include "base/pool.h"

namespace knobstore {

namespace {

constexpr UINT32 SkuElementSizeOfSlot = 4;  // string offset or VPD address

// The storage kind is tested before the datum size because string, VPD and HII elements are slots
// or records of fixed size, whatever the length of the value. Other elements are as wide as the
// value itself, and a pointer token takes its maximum for each SKU.
bool ElementSize(const ImageToken &Token, LocalTokenWord Word, UINT64 *Size) {
  switch (Word.Type()) {
    case TokenType::String:
    case TokenType::Vpd: *Size = SkuElementSizeOfSlot; return true;
    case TokenType::Hii:
    case TokenType::HiiString: *Size = HiiEntrySize; return true;
    default: break;
  }
  if (!Word.IsPointer()) {
    *Size = Word.DatumSize();
    return true;
  }
  UINT16 maximum = 0;
  if (!PointerTokenMaximum(Token, &maximum)) return false;
  *Size = maximum;
  return true;
}

// The size-table entry holding the token's current size under SkuId.
bool CurrentSizeEntry(const ImageToken &Token, LocalTokenWord Word, UINT64 SkuId, UINT64 *Entry) {
  // Entry `index` is the maximum, so current sizes begin one later: index 5 and position 2 give
  // SizeTable + 16. Callers must turn VPD tokens away first, as those have a single current entry
  // even with SKUs.
  UINT32 index = 0;
  if (!SizeTableIndex(Token, &index)) return false;
  UINT64 position = 0;
  if (Word.HasSku()) {
    SkuHead head{};
    if (!ReadSkuHead(*Token.Image, Word.Location(), &head) || !SkuPosition(*Token.Image, head, SkuId, &position))
      return false;
  }
  *Entry = static_cast<UINT64>(Token.Image->SizeTable) + 2 * (static_cast<UINT64>(index) + 1 + position);
  return true;
}

}  // namespace

bool ReadLocalTokenWord(const ImageToken &Token, LocalTokenWord *Word) {
  if (Token.Index >= Token.Image->LocalTokenCount) return false;
  return ReadImage32(*Token.Image, Token.Image->LocalTokenTable + 4ULL * Token.Index, &Word->Raw);
}

bool ReadSkuHead(const DatabaseImage &Image, UINT32 Location, SkuHead *Head) {
  if (!ReadImage32(Image, Location, &Head->Start) || !ReadImage32(Image, Location + 4ULL, &Head->SkuTable) ||
      !ReadImage64(Image, Head->SkuTable, &Head->SkuCount))
    return false;
  // The count comes from the image, so it is held to the ids that fit behind it: Span 0x1000 and
  // SkuTable 0xF00 leave 0xF8 bytes, or 31 ids. The count was just read from SkuTable, so SkuTable
  // + 8 lies within the image and the subtraction cannot wrap.
  UINT64 room = (Image.Span - (static_cast<UINT64>(Head->SkuTable) + 8)) / 8;
  return Head->SkuCount <= room;
}

bool SkuPosition(const DatabaseImage &Image, const SkuHead &Head, UINT64 SkuId, UINT64 *Position) {
  const UINT64 ids = static_cast<UINT64>(Head.SkuTable) + 8;
  // The whole table is searched for SkuId before SKU 0 gets its turn. With ids 0, 3 and 7, SKU 7
  // gives position 2 and SKU 5 falls back to position 0.
  const UINT64 wanted[] = {SkuId, 0};
  for (UINT64 want : wanted) {
    for (UINT64 i = 0; i < Head.SkuCount; ++i) {
      UINT64 id = 0;
      if (!ReadImage64(Image, ids + 8 * i, &id)) return false;
      if (id == want) {
        *Position = i;
        return true;
      }
    }
  }
  return false;
}

bool ResolveSkuElement(const ImageToken &Token, LocalTokenWord Word, UINT64 Position, ResolvedToken *Resolved) {
  if (!Word.HasSku()) {
    *Resolved = {Word, Word.Location()};
    return true;
  }
  SkuHead head{};
  UINT64 elementSize = 0;
  if (!ReadSkuHead(*Token.Image, Word.Location(), &head) || Position >= head.SkuCount ||
      !ElementSize(Token, Word, &elementSize))
    return false;
  // A string token with Start 0x400 and position 2 resolves to 0x408. The word stored with it
  // still carries the head's location bits, so later steps must use Resolved->Location, not
  // Word.Location().
  UINT64 location = head.Start + Position * elementSize;  // Position < 2^29, size < 2^16
  if (location > 0xFFFFFFFFULL) return false;
  *Resolved = {{Word.Raw & ~TokenSkuBit}, static_cast<UINT32>(location)};
  return true;
}

bool ResolveForSku(const ImageToken &Token, UINT64 SkuId, ResolvedToken *Resolved) {
  LocalTokenWord word{};
  if (!ReadLocalTokenWord(Token, &word)) return false;
  UINT64 position = 0;
  if (word.HasSku()) {
    SkuHead head{};
    if (!ReadSkuHead(*Token.Image, word.Location(), &head) || !SkuPosition(*Token.Image, head, SkuId, &position))
      return false;
  }
  return ResolveSkuElement(Token, word, position, Resolved);
}

bool SizeEntryCount(const DatabaseImage &Image, LocalTokenWord Word, UINT32 *Count) {
  if (!Word.IsPointer()) {
    *Count = 0;
    return true;
  }
  if (!Word.HasSku() || Word.Type() == TokenType::Vpd) {
    *Count = 2;
    return true;
  }
  SkuHead head{};
  if (!ReadSkuHead(Image, Word.Location(), &head)) return false;
  *Count = static_cast<UINT32>(head.SkuCount + 1);  // SkuCount is below 2^29
  return true;
}

// Keeps a running sum over the tokens: entry counts 0, 2 and 4 give first entries 0, 0 and 2. The
// array is attached to the image once complete; a failure on the way frees it and leaves SizeIndex
// as it was.
EFI_STATUS IndexSizeTable(DatabaseImage *Image) {
  if (Image->LocalTokenCount == 0) return EFI_SUCCESS;
  UINT32 *index = AllocateZeroPoolOf<UINT32>(Image->LocalTokenCount);
  if (index == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT64 sum = 0;
  for (UINT32 i = 0; i < Image->LocalTokenCount; ++i) {
    LocalTokenWord word{};
    UINT32 count = 0;
    if (!ReadLocalTokenWord({Image, i}, &word) || !SizeEntryCount(*Image, word, &count)) {
      FreePool(index);
      return EFI_VOLUME_CORRUPTED;
    }
    index[i] = static_cast<UINT32>(sum);
    sum += count;
    // Entries are two bytes each, hence the doubled sum.
    if (2 * sum > Image->Length - static_cast<UINT64>(Image->SizeTable)) {
      FreePool(index);
      return EFI_VOLUME_CORRUPTED;
    }
  }
  Image->SizeIndex = index;
  return EFI_SUCCESS;
}

bool SizeTableIndex(const ImageToken &Token, UINT32 *Index) {
  if (Token.Image->SizeIndex == nullptr || Token.Index >= Token.Image->LocalTokenCount) return false;
  *Index = Token.Image->SizeIndex[Token.Index];
  return true;
}

bool PointerTokenMaximum(const ImageToken &Token, UINT16 *Maximum) {
  LocalTokenWord word{};
  UINT32 index = 0;
  if (!ReadLocalTokenWord(Token, &word) || !word.IsPointer() || !SizeTableIndex(Token, &index)) return false;
  return ReadImage16(*Token.Image, Token.Image->SizeTable + 2ULL * index, Maximum);
}

UINT16 GetPointerTokenSize(const ImageToken &Token, UINT64 SkuId, UINT16 *Maximum) {
  *Maximum = 0;
  LocalTokenWord word{};
  if (!ReadLocalTokenWord(Token, &word) || !PointerTokenMaximum(Token, Maximum)) return 0;
  // This return must come before CurrentSizeEntry, whose SKU arithmetic does not fit the two
  // entries of a VPD token.
  if (word.Type() == TokenType::Vpd) return *Maximum;
  UINT64 entry = 0;
  UINT16 current = 0;
  // Here the result can be 0 while *Maximum already holds the real maximum.
  if (!CurrentSizeEntry(Token, word, SkuId, &entry) || !ReadImage16(*Token.Image, entry, &current)) return 0;
  return current < *Maximum ? current : *Maximum;
}

bool SetPointerTokenSize(const ImageToken &Token, UINT64 SkuId, UINTN *Size) {
  LocalTokenWord word{};
  UINT16 maximum = 0;
  if (!ReadLocalTokenWord(Token, &word) || word.Type() == TokenType::Vpd || !PointerTokenMaximum(Token, &maximum))
    return false;
  if (*Size > maximum) {
    *Size = maximum;
    return false;
  }
  UINT64 entry = 0;
  // The cast loses nothing, because *Size is no larger than the 16-bit maximum by now.
  return CurrentSizeEntry(Token, word, SkuId, &entry) &&
         WriteImage16(*Token.Image, entry, static_cast<UINT16>(*Size));
}

bool ReadHiiEntry(const DatabaseImage &Image, UINT32 Location, HiiEntry *Entry) {
  return InImage(Image, Location, HiiEntrySize) && ReadImage32(Image, Location, &Entry->NameOffset) &&
         ReadImage32(Image, Location + 4ULL, &Entry->DefaultOffset) &&
         ReadImage16(Image, Location + 8ULL, &Entry->GuidIndex) && ReadImage16(Image, Location + 10ULL, &Entry->Offset) &&
         ReadImage32(Image, Location + 12ULL, &Entry->Attributes) && ReadImage16(Image, Location + 16ULL, &Entry->Property);
}

bool HiiVariable(const DatabaseImage &Image, const HiiEntry &Entry, const CHAR16 **Name, const EFI_GUID **Guid) {
  *Name = ImageUcs2String(Image, Entry.NameOffset);
  *Guid = ImageGuid(Image, Entry.GuidIndex);
  return *Name != nullptr && *Guid != nullptr;
}

bool LocateTokenStorage(const ImageToken &Token, const ResolvedToken &Resolved, TokenStorage *Storage) {
  const DatabaseImage &image = *Token.Image;
  const LocalTokenWord word = Resolved.Word;
  UINT64 size = word.DatumSize();
  if (word.IsPointer()) {
    UINT16 maximum = 0;
    if (!PointerTokenMaximum(Token, &maximum)) return false;
    size = maximum;
  }

  UINT64 offset = 0;
  switch (word.Type()) {
    case TokenType::Data: offset = Resolved.Location; break;
    case TokenType::String: {
      UINT32 stringOffset = 0;
      // The slot holds an offset relative to the string table, not to the image.
      if (!ReadImage32(image, Resolved.Location, &stringOffset)) return false;
      offset = static_cast<UINT64>(image.StringTable) + stringOffset;
      break;
    }
    case TokenType::Vpd: {
      UINT32 address = 0;
      // The slot holds an absolute address, so the image bounds say nothing about it: Readable
      // becomes the largest possible value, and address 0 counts as no storage.
      if (!ReadImage32(image, Resolved.Location, &address) || address == 0) return false;
      *Storage = {reinterpret_cast<UINT8 *>(static_cast<UINTN>(address)), static_cast<UINTN>(size), ~static_cast<UINTN>(0)};
      return true;
    }
    case TokenType::Hii:
    case TokenType::HiiString: {
      HiiEntry entry{};
      const CHAR16 *name = nullptr;
      const EFI_GUID *guid = nullptr;
      if (!ReadHiiEntry(image, Resolved.Location, &entry) || !HiiVariable(image, entry, &name, &guid)) return false;
      offset = entry.DefaultOffset;
      // For this type DefaultOffset leads to another slot with a string-table offset, one step
      // more than for a plain HII token.
      if (word.Type() == TokenType::HiiString) {
        UINT32 stringOffset = 0;
        if (!ReadImage32(image, entry.DefaultOffset, &stringOffset)) return false;
        offset = static_cast<UINT64>(image.StringTable) + stringOffset;
      }
      break;
    }
    case TokenType::Unknown: return false;
  }
  // The full room of the value must fit, not just its current size. With Span 0x1000, offset 0xF00
  // and size 0x40 the check passes and Readable is 0x100, reaching past the value to the end of
  // the image.
  if (!InImage(image, offset, size)) return false;
  *Storage = {image.Base + offset, static_cast<UINTN>(size), static_cast<UINTN>(image.Span - offset)};
  return true;
}

}  // namespace knobstore
