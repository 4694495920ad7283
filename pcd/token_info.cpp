/*
 * Describes a token by type, size and name. A lookup by number goes straight to the image token,
 * while a lookup by GUID searches the ex maps, PEI before DXE, for a record that leads to one;
 * both then share FillInfo. Token number 0 asks about the space rather than a token. Names are
 * built in pool memory that is handed out in PcdName, and a name that cannot be built is null
 * without failing the call.
 */
#include "token_info.h"

#include "base/memory.h"
#include "base/pool.h"
#include "config_database.h"
#include "token_access.h"

namespace knobstore {

namespace {

VOID FillInfo(const ImageToken &Token, EFI_PCD_INFO *PcdInfo) {
  LocalTokenWord word{};
  // Held until the function returns, so type, size and name are all read under one lock.
  DatabaseLock lock;
  ReadLocalTokenWord(Token, &word);
  PcdInfo->PcdType = TokenTypeCode(word);
  PcdInfo->PcdSize = TokenSize(Token);
  PcdInfo->PcdName = BuildTokenName(false, Token);
}

EFI_STATUS GetInfoExWorker(const DatabaseImage &Image, const EFI_GUID *Guid, UINTN TokenNumber,
                           EFI_PCD_INFO *PcdInfo) {
  UINT16 guidIndex = 0;
  if (!FindImageGuid(Image, Guid, &guidIndex)) return EFI_NOT_FOUND;
  for (UINT32 i = 0; i < Image.ExTokenCount; ++i) {
    const UINT64 at = Image.ExMap + static_cast<UINT64>(ExMapEntrySize) * i;
    UINT32 exNumber = 0;
    UINT16 local = 0;
    UINT16 entryGuid = 0;
    ImageToken token{};
    if (!ReadImage32(Image, at, &exNumber) || !ReadImage16(Image, at + 4, &local) ||
        !ReadImage16(Image, at + 6, &entryGuid) || entryGuid != guidIndex)
      continue;
    // Number 0 accepts the first entry of the space, which is enough to learn the space's name.
    if (TokenNumber != 0 && exNumber != TokenNumber) continue;
    if (!TokenOf(local, &token)) return EFI_NOT_FOUND;
    if (TokenNumber == 0) {
      PcdInfo->PcdType = EFI_PCD_TYPE_8;
      PcdInfo->PcdSize = 0;
      PcdInfo->PcdName = BuildTokenName(true, token);
    } else {
      FillInfo(token, PcdInfo);
    }
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

}  // namespace

// Pointer tokens have datum size 0, and one-byte tokens need the boolean bit to tell them apart:
// 0x01100010 is a BOOL, 0x01000010 a plain 8-bit value.
EFI_PCD_TYPE TokenTypeCode(LocalTokenWord Word) {
  switch (Word.DatumSize()) {
    case 0: return EFI_PCD_TYPE_PTR;
    case 1: return (Word.Raw & TokenBooleanBit) != 0 ? EFI_PCD_TYPE_BOOL : EFI_PCD_TYPE_8;
    case 2: return EFI_PCD_TYPE_16;
    case 4: return EFI_PCD_TYPE_32;
    case 8: return EFI_PCD_TYPE_64;
    default: return EFI_PCD_TYPE_8;
  }
}

CHAR8 *BuildTokenName(bool TokenSpaceOnly, const ImageToken &Token) {
  const DatabaseImage &image = *Token.Image;
  if (image.NameTable == 0) return nullptr;
  const UINT64 entry = image.NameTable + static_cast<UINT64>(NameEntrySize) * Token.Index;
  UINT32 spaceOffset = 0;
  UINT32 nameOffset = 0;
  UINTN spaceLength = 0;
  UINTN nameLength = 0;
  const CHAR8 *space = nullptr;
  const CHAR8 *name = nullptr;
  if (!ReadImage32(image, entry, &spaceOffset) || !ReadImage32(image, entry + 4, &nameOffset) ||
      (space = ImageAsciiString(image, spaceOffset, &spaceLength)) == nullptr ||
      (name = ImageAsciiString(image, nameOffset, &nameLength)) == nullptr)
    return nullptr;
  if (TokenSpaceOnly) return static_cast<CHAR8 *>(AllocateCopyPool(spaceLength + 1, space));
  // Room for both parts, the dot and a terminator, which the zeroed pool supplies: lengths 3 and 4
  // make 9 bytes.
  CHAR8 *full = static_cast<CHAR8 *>(AllocateZeroPool(spaceLength + 1 + nameLength + 1));
  if (full == nullptr) return nullptr;
  CopyMem(full, space, spaceLength);
  full[spaceLength] = '.';
  CopyMem(full + spaceLength + 1, name, nameLength);
  return full;
}

EFI_STATUS GetInfoByNumber(UINTN TokenNumber, EFI_PCD_INFO *PcdInfo) {
  if (PcdInfo == nullptr) return EFI_INVALID_PARAMETER;
  if (TokenNumber != 0 && !IsNonExToken(TokenNumber)) return EFI_NOT_FOUND;
  if (TokenNumber == 0) {
    PcdInfo->PcdType = EFI_PCD_TYPE_8;
    PcdInfo->PcdSize = 0;
    PcdInfo->PcdName = nullptr;
    return EFI_SUCCESS;
  }
  ImageToken token{};
  if (!TokenOf(TokenNumber, &token)) return EFI_NOT_FOUND;
  FillInfo(token, PcdInfo);
  return EFI_SUCCESS;
}

EFI_STATUS GetInfo(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_INFO *PcdInfo) {
  if (Guid == nullptr) return GetInfoByNumber(TokenNumber, PcdInfo);
  if (PcdInfo == nullptr) return EFI_INVALID_PARAMETER;
  const ConfigDatabase &db = gConfigDatabase;
  // Any PEI failure falls through to DXE, since the space or the number may be listed there
  // instead.
  if (!db.PeiExEmpty && GetInfoExWorker(db.Pei, Guid, TokenNumber, PcdInfo) == EFI_SUCCESS) return EFI_SUCCESS;
  if (!db.DxeExEmpty) return GetInfoExWorker(db.Dxe, Guid, TokenNumber, PcdInfo);
  return EFI_NOT_FOUND;
}

}  // namespace knobstore
