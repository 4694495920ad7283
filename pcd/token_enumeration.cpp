/*
 * Walks the database's tokens one step per call: the caller hands back the last answer and gets
 * the next. Without a GUID the walk runs over the database's own numbers, PEI part first and then
 * DXE; with one it follows the ex maps of the two images in the same order. A token number of 0 or
 * a null space pointer starts a walk, and running off the end resets it with EFI_NOT_FOUND. Token
 * spaces come from a list in gConfigDatabase that is filled on first use and kept for later calls.
 */
#include "token_enumeration.h"

#include "base/memory.h"
#include "config_database.h"

namespace knobstore {

namespace {

struct ExMapEntry {
  UINT32 ExTokenNumber;
  UINT16 TokenNumber;
  UINT16 GuidIndex;
};

bool ReadExMapEntry(const DatabaseImage &Image, UINT32 Index, ExMapEntry *Entry) {
  const UINT64 at = Image.ExMap + static_cast<UINT64>(ExMapEntrySize) * Index;
  return ReadImage32(Image, at, &Entry->ExTokenNumber) && ReadImage16(Image, at + 4, &Entry->TokenNumber) &&
         ReadImage16(Image, at + 6, &Entry->GuidIndex);
}

// The ex map entry after Index (or the first, for Index -1) in the GUID-table entry's
// space; false at the end of the map.
bool NextEntryInSpace(const DatabaseImage &Image, UINT16 GuidIndex, INT64 After, UINT32 *Found, ExMapEntry *Entry) {
  // The signed 64-bit counter lets After be -1; an unreadable entry is passed over like one of
  // another space.
  for (INT64 i = After + 1; i < Image.ExTokenCount; ++i) {
    if (ReadExMapEntry(Image, static_cast<UINT32>(i), Entry) && Entry->GuidIndex == GuidIndex) {
      *Found = static_cast<UINT32>(i);
      return true;
    }
  }
  return false;
}

EFI_STATUS NextExTokenInSpace(const DatabaseImage &Image, const EFI_GUID *Guid, UINTN *TokenNumber) {
  UINT16 guidIndex = 0;
  if (!FindImageGuid(Image, Guid, &guidIndex)) return EFI_NOT_FOUND;
  UINT32 at = 0;
  ExMapEntry entry{};
  INT64 after = -1;
  // The previous number must be found again in this space before the walk can go on. If it is not,
  // *TokenNumber stays untouched, so GetNextToken can try it on the other image.
  if (*TokenNumber != 0) {
    bool found = false;
    while (NextEntryInSpace(Image, guidIndex, after, &at, &entry)) {
      after = at;
      if (entry.ExTokenNumber == *TokenNumber) {
        found = true;
        break;
      }
    }
    if (!found) return EFI_NOT_FOUND;
  }
  // In a space holding 5 and 9, an input of 0 gives 5, 5 gives 9, and 9 gives 0 with
  // EFI_NOT_FOUND.
  if (!NextEntryInSpace(Image, guidIndex, after, &at, &entry)) {
    *TokenNumber = 0;
    return EFI_NOT_FOUND;
  }
  *TokenNumber = entry.ExTokenNumber;
  return EFI_SUCCESS;
}

bool ListedByPointer(const EFI_GUID *Guid) {
  for (UINTN i = 0; i < gConfigDatabase.TokenSpaceCount; ++i)
    if (gConfigDatabase.TokenSpaces[i] == Guid) return true;
  return false;
}

// The list position of a space equal in value to Guid, or -1.
INT64 ListedByValue(const EFI_GUID *Guid) {
  for (UINTN i = 0; i < gConfigDatabase.TokenSpaceCount; ++i)
    if (CompareMem(gConfigDatabase.TokenSpaces[i], Guid, sizeof(EFI_GUID)) == 0) return static_cast<INT64>(i);
  return -1;
}

// Appends the spaces an image's ex map names, in order of first appearance: every PEI
// space (told apart by table position), then the DXE spaces not already listed by value.
VOID CollectTokenSpaces(const DatabaseImage &Image, bool ByValue) {
  ConfigDatabase &db = gConfigDatabase;
  for (UINT32 i = 0; i < Image.ExTokenCount; ++i) {
    ExMapEntry entry{};
    const EFI_GUID *guid = nullptr;
    if (!ReadExMapEntry(Image, i, &entry) || (guid = ImageGuid(Image, entry.GuidIndex)) == nullptr) continue;
    if (ByValue ? ListedByValue(guid) >= 0 : ListedByPointer(guid)) continue;
    db.TokenSpaces[db.TokenSpaceCount++] = guid;
  }
}

}  // namespace

EFI_STATUS GetNextToken(const EFI_GUID *Guid, UINTN *TokenNumber) {
  const ConfigDatabase &db = gConfigDatabase;
  if (TokenNumber == nullptr) return EFI_INVALID_PARAMETER;
  if (Guid == nullptr) {
    if (*TokenNumber != 0 && !IsNonExToken(*TokenNumber)) return EFI_NOT_FOUND;
    const UINTN next = *TokenNumber + 1;
    if (IsNonExToken(next)) {
      *TokenNumber = next;
      return EFI_SUCCESS;
    }
    // PEI numbers above PeiNonEx are not part of this walk and are jumped over. With PeiNonEx 10
    // and PeiCount 15, token 10 is followed by 16, provided DXE has such tokens.
    if (next > db.PeiNonEx && next <= db.PeiCount && db.DxeNonEx != 0) {
      *TokenNumber = db.PeiCount + 1;
      return EFI_SUCCESS;
    }
    *TokenNumber = 0;
    return EFI_NOT_FOUND;
  }

  if (db.PeiExEmpty && db.DxeExEmpty) return EFI_NOT_FOUND;
  EFI_STATUS status = EFI_NOT_FOUND;
  if (!db.PeiExEmpty) {
    // When the PEI entries run out, *TokenNumber comes back as 0, so the DXE call below starts at
    // the space's first token there.
    status = NextExTokenInSpace(db.Pei, Guid, TokenNumber);
    if (status == EFI_SUCCESS) return status;
  }
  if (!db.DxeExEmpty) return NextExTokenInSpace(db.Dxe, Guid, TokenNumber);
  return status;
}

EFI_STATUS GetNextTokenSpace(const EFI_GUID **Guid) {
  ConfigDatabase &db = gConfigDatabase;
  if (Guid == nullptr) return EFI_INVALID_PARAMETER;
  if (db.PeiExEmpty && db.DxeExEmpty) return EFI_NOT_FOUND;
  if (db.TokenSpaceCount == 0) {
    CollectTokenSpaces(db.Pei, false);
    CollectTokenSpaces(db.Dxe, true);
  }
  if (*Guid == nullptr) {
    *Guid = db.TokenSpaces[0];
    return EFI_SUCCESS;
  }
  // Comparing by value lets the caller pass its own copy of the GUID.
  INT64 at = ListedByValue(*Guid);
  if (at < 0) return EFI_NOT_FOUND;
  if (static_cast<UINTN>(at) + 1 < db.TokenSpaceCount) {
    *Guid = db.TokenSpaces[at + 1];
    return EFI_SUCCESS;
  }
  *Guid = nullptr;
  return EFI_NOT_FOUND;
}

}  // namespace knobstore
