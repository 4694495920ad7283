/*
 * Reads and writes token values for the protocol wrappers. A read finds the token, takes the lock,
 * resolves the token for the current SKU and locates its storage, refreshing HII defaults from
 * their variable. A set checks the size, runs the callbacks before taking the lock, and then
 * writes either into the image or into the variable. Sets by GUID run their callbacks with the
 * original pair and then join the by-number path.
 */
#include "token_access.h"

#include "base/memory.h"
#include "hii_token.h"
#include "set_callbacks.h"

namespace knobstore {

namespace {

// The token's storage under the current SKU, an HII token's default refreshed from its
// variable first. Called with the lock held.
bool TokenValue(const ImageToken &Token, UINTN Size, TokenStorage *Storage) {
  ResolvedToken resolved{};
  if (!ResolveForSku(Token, CurrentSku(), &resolved) || !LocateTokenStorage(Token, resolved, Storage)) return false;
  if (resolved.Word.IsHii()) RefreshHiiDefault(Token, resolved, *Storage, Size);
  return true;
}

bool IsScalarSize(UINTN Size) { return Size == 1 || Size == 2 || Size == 4 || Size == 8; }

// Sets of a pointer-type HII token change the current size first; a failed variable write
// puts the old size back, so size and value never disagree.
EFI_STATUS WriteHiiValue(const ImageToken &Token, const ResolvedToken &Resolved, VOID *Data, UINTN *Size,
                         bool IsPointer) {
  // Both must hold: the caller used a pointer set and the token is of pointer type. Otherwise the
  // recorded size is left alone.
  const bool resize = IsPointer && Resolved.Word.IsPointer();
  UINT16 maximum = 0;
  // Read before the change below, as it is the value to restore.
  UINTN previous = resize ? GetPointerTokenSize(Token, CurrentSku(), &maximum) : 0;
  if (resize && !SetPointerTokenSize(Token, CurrentSku(), Size)) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = WriteHiiToken(Token, Resolved, Data, *Size);
  if (EFI_ERROR(status) && resize) SetPointerTokenSize(Token, CurrentSku(), &previous);
  return status;
}

// The write itself, with the lock held.
EFI_STATUS WriteTokenValue(const ImageToken &Token, VOID *Data, UINTN *Size, bool IsPointer) {
  ResolvedToken resolved{};
  if (!ResolveForSku(Token, CurrentSku(), &resolved)) return EFI_NOT_FOUND;
  const TokenType type = resolved.Word.Type();
  // VPD values are read-only here, so a set is refused before any storage is looked up.
  if (type == TokenType::Vpd) return EFI_INVALID_PARAMETER;
  TokenStorage storage{};
  if (type == TokenType::Unknown || !LocateTokenStorage(Token, resolved, &storage)) return EFI_NOT_FOUND;

  switch (type) {
    case TokenType::Data:
      if (IsPointer) {
        // Records the new current size before the bytes are copied.
        if (!SetPointerTokenSize(Token, CurrentSku(), Size)) return EFI_INVALID_PARAMETER;
      } else if (!IsScalarSize(*Size)) {
        return EFI_NOT_FOUND;
      }
      break;
    case TokenType::String:
      // Goes by the token's own type, not by IsPointer as the case above does.
      if (resolved.Word.IsPointer() && !SetPointerTokenSize(Token, CurrentSku(), Size)) return EFI_INVALID_PARAMETER;
      break;
    case TokenType::Hii:
    // Leaves before the copy below, because an HII value goes to its variable and the default
    // storage stays as it was.
    case TokenType::HiiString: return WriteHiiValue(Token, resolved, Data, Size, IsPointer);
    default: return EFI_NOT_FOUND;
  }
  // Last bound before the copy: the value must fit the room the storage has.
  if (*Size > storage.Size) return EFI_INVALID_PARAMETER;
  CopyMem(storage.Address, Data, *Size);
  return EFI_SUCCESS;
}

}  // namespace

UINT64 ReadTokenValue(UINTN TokenNumber, UINTN Width) {
  ImageToken token{};
  if (!TokenOf(TokenNumber, &token)) return 0;
  DatabaseLock lock;
  TokenStorage storage{};
  // Readable is the limit here, so a value cut off by the end of the image reads as 0 rather than
  // in part.
  if (!TokenValue(token, Width, &storage) || storage.Readable < Width) return 0;
  UINT64 value = 0;
  // Starts at the highest byte: bytes 34 12 with Width 2 give 0x12, then 0x1234. Going byte by
  // byte also needs no alignment.
  for (UINTN i = Width; i > 0; --i) value = (value << 8) | storage.Address[i - 1];
  return value;
}

VOID *GetTokenValueAddress(UINTN TokenNumber, UINTN Size) {
  ImageToken token{};
  if (!TokenOf(TokenNumber, &token)) return nullptr;
  DatabaseLock lock;
  TokenStorage storage{};
  // The address points at the live storage, so a later set or refresh changes what the caller sees
  // there.
  return TokenValue(token, Size, &storage) ? storage.Address : nullptr;
}

UINTN TokenSize(const ImageToken &Token) {
  LocalTokenWord word{};
  if (!ReadLocalTokenWord(Token, &word)) return 0;
  // Scalars have a fixed size from the token word; a pointer token's size is looked up for the
  // current SKU.
  if (!word.IsPointer()) return word.DatumSize();
  UINT16 maximum = 0;
  return GetPointerTokenSize(Token, CurrentSku(), &maximum);
}

UINTN GetTokenSize(UINTN TokenNumber) {
  ImageToken token{};
  if (!TokenOf(TokenNumber, &token)) return 0;
  DatabaseLock lock;
  return TokenSize(token);
}

EFI_STATUS SetTokenValue(UINTN TokenNumber, VOID *Data, UINTN *Size, bool IsPointer) {
  ImageToken token{};
  if (!TokenOf(TokenNumber, &token)) return EFI_NOT_FOUND;
  if (Size == nullptr || (Data == nullptr && *Size != 0)) return EFI_INVALID_PARAMETER;
  if (IsPointer) {
    // Only pointer tokens have a maximum; anything else would edit another token's sizes.
    UINT16 maximum = 0;
    if (!PointerTokenMaximum(token, &maximum)) return EFI_INVALID_PARAMETER;
    // The caller learns the limit: with a maximum of 16, a Size of 20 comes back as 16 along with
    // the error.
    if (maximum < *Size) {
      *Size = maximum;
      return EFI_INVALID_PARAMETER;
    }
  } else if (*Size != GetTokenSize(TokenNumber)) {
    return EFI_INVALID_PARAMETER;
  }
  // Tokens set by GUID had their callbacks run in SetTokenValueEx; the test keeps them from
  // running a second time here.
  if (IsNonExToken(TokenNumber)) RunSetCallbacks(0, nullptr, TokenNumber, Data, *Size);
  // Taken only now, so the callbacks above run without the lock.
  DatabaseLock lock;
  return WriteTokenValue(token, Data, Size, IsPointer);
}

EFI_STATUS SetTokenValueEx(UINTN ExTokenNumber, const EFI_GUID *Guid, VOID *Data, UINTN *Size, bool IsPointer) {
  if (Size == nullptr || (Data == nullptr && *Size != 0)) return EFI_INVALID_PARAMETER;
  UINTN local = ExTokenToLocal(Guid, ExTokenNumber);
  if (local == 0) return EFI_NOT_FOUND;
  // The callbacks get the caller's GUID and number, while the local number selects the list.
  RunSetCallbacks(ExTokenNumber, Guid, local, Data, *Size);
  return SetTokenValue(local, Data, Size, IsPointer);
}

UINTN ExTokenToLocal(const EFI_GUID *Guid, UINTN ExTokenNumber) {
  const ConfigDatabase &db = gConfigDatabase;
  // The PEI image is searched first, so its mapping wins. If it lacks the GUID or the number, the
  // search goes on in the DXE image.
  const DatabaseImage *images[] = {db.PeiEmpty ? nullptr : &db.Pei, &db.Dxe};
  for (const DatabaseImage *image : images) {
    UINT16 guidIndex = 0;
    if (image == nullptr || !FindImageGuid(*image, Guid, &guidIndex)) continue;
    for (UINT32 i = 0; i < image->ExTokenCount; ++i) {
      // An entry holds the 32-bit ex number at 0, the 16-bit local number at 4 and the 16-bit GUID
      // index at 6. That index belongs to this image alone, which is why it is looked up anew for
      // each.
      const UINT64 entry = image->ExMap + static_cast<UINT64>(ExMapEntrySize) * i;
      UINT32 exNumber = 0;
      UINT16 local = 0;
      UINT16 entryGuid = 0;
      if (ReadImage32(*image, entry, &exNumber) && ReadImage16(*image, entry + 4, &local) &&
          ReadImage16(*image, entry + 6, &entryGuid) && exNumber == ExTokenNumber && entryGuid == guidIndex)
        return local;
    }
  }
  return 0;
}

VOID SetSku(UINTN SkuId) {
  const DatabaseImage &dxe = gConfigDatabase.Dxe;
  // The SKU can be chosen once: after a nonzero one is set, later calls do nothing, and neither
  // does a request for 0.
  if (CurrentSku() != 0 || SkuId == 0) return;
  UINT64 count = 0;
  if (!ReadImage64(dxe, dxe.SkuIdTable, &count)) return;
  for (UINT64 i = 0; i < count; ++i) {
    UINT64 id = 0;
    // The table starts with a 64-bit count, followed by the ids, so id 2 is at offset 24.
    if (!ReadImage64(dxe, dxe.SkuIdTable + 8 + 8 * i, &id)) return;
    if (id == SkuId) {
      // Reached only for an id listed in the table; an unknown one leaves the SKU unchanged
      // without telling the caller.
      WriteImage64(dxe, offsetof(PcdDatabaseHeader, SystemSkuId), SkuId);
      return;
    }
  }
}

UINTN GetSku() { return CurrentSku(); }

}  // namespace knobstore
