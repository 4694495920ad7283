/*
 * Joins the PEI and DXE images into one token numbering and holds the result in a single global
 * record. PrepareConfigDatabase opens both images, numbers them, has their tokens checked and then
 * allocates the shared tables; a failure after the DXE image is opened goes through
 * ReleaseConfigDatabase. The lookups afterwards read only the stored counts, so they depend on a
 * successful preparation. The DXE image is a pool buffer freed on release, while the PEI image is
 * used where it lies and is not freed.
 */
#include "config_database.h"

#include "base/memory.h"
#include "base/pool.h"
#include "database_check.h"

namespace knobstore {

ConfigDatabase gConfigDatabase;

namespace {

// Stands for the PEI image when the earlier phase handed none over: a header without tokens.
PcdDatabaseHeader EmptyPeiImage;

EFI_STATUS OpenPeiImage(UINT8 *Pei, UINTN PeiSize, DatabaseImage *Image) {
  // A header-sized image with all counts zero lets the later steps run without a special case for
  // a missing PEI image.
  if (Pei == nullptr) {
    ZeroMem(&EmptyPeiImage, sizeof(EmptyPeiImage));
    ZeroMem(Image, sizeof(*Image));
    Image->Base = reinterpret_cast<UINT8 *>(&EmptyPeiImage);
    Image->Length = Image->Span = sizeof(EmptyPeiImage);
    return EFI_SUCCESS;
  }
  PcdDatabaseHeader header{};
  EFI_STATUS status = CheckDatabaseHeader(Pei, PeiSize, &header);
  if (EFI_ERROR(status)) return status;
  // Used in place: its zeroed tail must already be there.
  if (static_cast<UINT64>(header.Length) + header.UninitDataSize > PeiSize) return EFI_VOLUME_CORRUPTED;
  return OpenDatabaseImage(Pei, header, Image);
}

}  // namespace

EFI_STATUS PrepareConfigDatabase(UINT8 *Dxe, UINT8 *Pei, UINTN PeiSize) {
  ConfigDatabase &db = gConfigDatabase;
  ZeroMem(&db, sizeof(db));
  PcdDatabaseHeader dxeHeader{};
  CopyMem(&dxeHeader, Dxe, sizeof(dxeHeader));
  EFI_STATUS status = OpenDatabaseImage(Dxe, dxeHeader, &db.Dxe);
  if (EFI_ERROR(status)) {
    // OpenDatabaseImage fills db.Dxe only on success, so on this path the record does not yet hold
    // the buffer and it must be freed directly.
    FreePool(Dxe);
    return status;
  }
  status = OpenPeiImage(Pei, PeiSize, &db.Pei);
  // The PEI image's SKU overwrites the DXE header's, so that CurrentSku, which reads the DXE
  // image, gives the SKU chosen earlier.
  if (!EFI_ERROR(status) && Pei != nullptr) WriteImage64(db.Dxe, offsetof(PcdDatabaseHeader, SystemSkuId), ImageSystemSkuId(db.Pei));

  db.PeiCount = db.Pei.LocalTokenCount;
  db.DxeCount = db.Dxe.LocalTokenCount;
  db.TotalCount = db.PeiCount + db.DxeCount;
  db.PeiNonEx = db.PeiCount - db.Pei.ExTokenCount;
  db.DxeNonEx = db.DxeCount - db.Dxe.ExTokenCount;
  db.PeiExEmpty = db.Pei.ExTokenCount == 0;
  db.DxeExEmpty = db.Dxe.ExTokenCount == 0;
  db.PeiEmpty = db.PeiCount == 0;
  db.Pei.FirstToken = 0;
  // Numbering must precede CheckDatabaseTokens, which compares ex-map entries with database token
  // numbers.
  db.Dxe.FirstToken = db.PeiCount;

  if (!EFI_ERROR(status)) status = CheckDatabaseTokens(&db.Pei);
  if (!EFI_ERROR(status)) status = CheckDatabaseTokens(&db.Dxe);
  if (!EFI_ERROR(status)) {
    // Ex tokens bound the number of distinct token spaces, so the list cannot need more room than
    // this.
    const UINTN spaces = static_cast<UINTN>(db.Pei.ExTokenCount) + db.Dxe.ExTokenCount;
    db.TokenSpaces = spaces == 0 ? nullptr : AllocateZeroPoolOf<const EFI_GUID *>(spaces);
    db.CallbackHeads = db.TotalCount == 0 ? nullptr : AllocateZeroPoolOf<LIST_ENTRY>(db.TotalCount);
    if ((spaces != 0 && db.TokenSpaces == nullptr) || (db.TotalCount != 0 && db.CallbackHeads == nullptr))
      status = EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) {
    ReleaseConfigDatabase();
    return status;
  }
  for (UINTN i = 0; i < db.TotalCount; ++i) InitializeListHead(&db.CallbackHeads[i]);
  return EFI_SUCCESS;
}

VOID ReleaseConfigDatabase() {
  ConfigDatabase &db = gConfigDatabase;
  for (UINTN i = 0; db.CallbackHeads != nullptr && i < db.TotalCount; ++i) {
    ListView<CallbackEntry, &CallbackEntry::Link> callbacks(&db.CallbackHeads[i]);
    for (CallbackEntry &entry : callbacks) {
      callbacks.Remove(entry);
      FreePool(&entry);
    }
  }
  FreePool(db.CallbackHeads);
  FreePool(db.TokenSpaces);
  FreePool(db.Pei.SizeIndex);
  FreePool(db.Dxe.SizeIndex);
  FreePool(db.Dxe.Base);
  ZeroMem(&db, sizeof(db));
}

bool TokenOf(UINTN TokenNumber, ImageToken *Token) {
  const ConfigDatabase &db = gConfigDatabase;
  if (TokenNumber == 0 || TokenNumber > db.TotalCount) return false;
  // With PeiCount 10, token 10 is PEI index 9 and token 15 is DXE index 4.
  if (TokenNumber <= db.PeiCount)
    *Token = {&db.Pei, static_cast<UINT32>(TokenNumber - 1)};
  else
    *Token = {&db.Dxe, static_cast<UINT32>(TokenNumber - db.PeiCount - 1)};
  return true;
}

bool IsNonExToken(UINTN TokenNumber) {
  const ConfigDatabase &db = gConfigDatabase;
  // With 10 PEI tokens, 3 of them ex, and 20 DXE tokens, 5 of them ex, this accepts 1..7 and
  // 11..25.
  return (TokenNumber >= 1 && TokenNumber <= db.PeiNonEx) ||
         (TokenNumber > db.PeiCount && TokenNumber <= db.PeiCount + db.DxeNonEx);
}

UINT64 CurrentSku() { return ImageSystemSkuId(gConfigDatabase.Dxe); }

}  // namespace knobstore
