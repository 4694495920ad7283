/*
 * Decides whether an opened image's tokens can be used, stopping at the first one that fails.
 * CheckDatabaseTokens builds the size index before anything else, since it serves the lookup of
 * pointer tokens' sizes, then checks the ex map and finally each token's word, sizes, values and
 * names. The caller must have set FirstToken, because ex-map entries hold database token numbers.
 * On success the size index stays with the image.
 */
#include "database_check.h"

#include "base/pool.h"
#include "token_layout.h"

namespace knobstore {

namespace {

bool PointerSizesValid(const ImageToken &Token, LocalTokenWord Word) {
  UINT32 first = 0;
  UINT32 count = 0;
  UINT16 maximum = 0;
  if (!SizeTableIndex(Token, &first) || !SizeEntryCount(*Token.Image, Word, &count) ||
      !PointerTokenMaximum(Token, &maximum))
    return false;
  // Entry 0 is skipped and the others may not exceed the token's maximum. With first 6 and count
  // 3, entries 7 and 8 are read, at byte offsets 14 and 16 of the size table.
  for (UINT32 i = 1; i < count; ++i) {
    UINT16 current = 0;
    if (!ReadImage16(*Token.Image, Token.Image->SizeTable + 2ULL * (first + i), &current) || current > maximum)
      return false;
  }
  return true;
}

// Every element a token may resolve to, whichever SKU is chosen, must be readable.
bool TokenValuesValid(const ImageToken &Token, LocalTokenWord Word) {
  UINT64 elements = 1;
  // A token without SKUs has one element, at position 0. The head is read before the type is
  // looked at, so even a token of unknown type needs a readable one.
  if (Word.HasSku()) {
    SkuHead head{};
    if (!ReadSkuHead(*Token.Image, Word.Location(), &head)) return false;
    elements = head.SkuCount;
  }
  // Tokens of an unknown type are kept; every access to them fails.
  if (Word.Type() == TokenType::Unknown) return true;
  for (UINT64 position = 0; position < elements; ++position) {
    ResolvedToken resolved{};
    TokenStorage storage{};
    if (!ResolveSkuElement(Token, Word, position, &resolved) || !LocateTokenStorage(Token, resolved, &storage))
      return false;
  }
  return true;
}

bool TokenNameValid(const DatabaseImage &Image, UINT32 Index) {
  // Names are optional: offset 0 means that the image has no name table.
  if (Image.NameTable == 0) return true;
  UINT32 spaceName = 0;
  UINT32 tokenName = 0;
  UINTN length = 0;
  const UINT64 entry = Image.NameTable + static_cast<UINT64>(NameEntrySize) * Index;
  return ReadImage32(Image, entry, &spaceName) && ReadImage32(Image, entry + 4, &tokenName) &&
         ImageAsciiString(Image, spaceName, &length) != nullptr && ImageAsciiString(Image, tokenName, &length) != nullptr;
}

// Ex-map entries name tokens of this image's ex range, which follows its other tokens.
bool ExMapValid(const DatabaseImage &Image) {
  // With FirstToken 10, 20 tokens and 5 of them ex, entries must name tokens 26 to 30.
  const UINT64 firstEx = Image.FirstToken + Image.LocalTokenCount - Image.ExTokenCount + 1;
  const UINT64 lastEx = Image.FirstToken + Image.LocalTokenCount;
  for (UINT32 i = 0; i < Image.ExTokenCount; ++i) {
    UINT16 local = 0;
    UINT16 guidIndex = 0;
    const UINT64 entry = Image.ExMap + static_cast<UINT64>(ExMapEntrySize) * i;
    if (!ReadImage16(Image, entry + 4, &local) || !ReadImage16(Image, entry + 6, &guidIndex)) return false;
    if (local < firstEx || local > lastEx || guidIndex >= Image.GuidTableCount) return false;
  }
  return true;
}

}  // namespace

EFI_STATUS CheckDatabaseTokens(DatabaseImage *Image) {
  EFI_STATUS status = IndexSizeTable(Image);
  if (EFI_ERROR(status)) return status;
  bool valid = ExMapValid(*Image);
  for (UINT32 i = 0; valid && i < Image->LocalTokenCount; ++i) {
    const ImageToken token{Image, i};
    LocalTokenWord word{};
    valid = ReadLocalTokenWord(token, &word) && (!word.IsPointer() || PointerSizesValid(token, word)) &&
            TokenValuesValid(token, word) && TokenNameValid(*Image, i);
  }
  if (valid) return EFI_SUCCESS;
  FreePool(Image->SizeIndex);
  // The pointer is cleared because ReleaseConfigDatabase frees SizeIndex again after a failed
  // check.
  Image->SizeIndex = nullptr;
  return EFI_VOLUME_CORRUPTED;
}

}  // namespace knobstore
