// The service's one database: the earlier phase's (PEI) image and the driver's own (DXE)
// image, their token numbering, the set-callback lists and the token-space list.
//
// Token numbers 1..PeiCount are the PEI image's, PeiCount+1..PeiCount+DxeCount the DXE
// image's; in each image the tokens reachable by token-space GUID come last.
#pragma once
#include "base/guards.h"
#include "base/list.h"
#include "efi/protocol/pcd.h"
#include "token_layout.h"

namespace knobstore {

struct CallbackEntry {
  LIST_ENTRY Link;
  EFI_PCD_PROTOCOL_CALLBACK Function;
  // Cancelled while callbacks were running: unlinked and freed once the last run ends.
  bool Cancelled;
};

struct ConfigDatabase {
  DatabaseImage Pei;
  DatabaseImage Dxe;
  UINTN PeiCount;
  UINTN DxeCount;
  UINTN TotalCount;
  UINTN PeiNonEx;
  UINTN DxeNonEx;
  bool PeiExEmpty;
  bool DxeExEmpty;
  bool PeiEmpty;

  // Built on the first GetNextTokenSpace; room for every ex token's space.
  const EFI_GUID **TokenSpaces;
  UINTN TokenSpaceCount;

  LIST_ENTRY *CallbackHeads;  // one per token, index = token number - 1
  UINTN CallbackRunDepth;
  bool CancelledCallbacksPending;
};

extern ConfigDatabase gConfigDatabase;

// The database lock: token values are read and written, and callbacks registered, at
// TPL_NOTIFY, so no notification can see a half-written value.
class DatabaseLock {
 public:
  DatabaseLock() : tpl_(TPL_NOTIFY) {}

 private:
  TplGuard tpl_;
};

// Sets the database up over the DXE image (a pool copy of Span bytes whose header was
// checked; owned by the database from now on, also on failure) and the PEI image found in
// the hand-off blocks (Pei null: none; PeiSize bytes of it may be used). Both images are
// checked in full; on any failure everything is released again.
EFI_STATUS PrepareConfigDatabase(UINT8 *Dxe, UINT8 *Pei, UINTN PeiSize);
VOID ReleaseConfigDatabase();

// The image and index of a token number; false for 0 and numbers past the last token.
bool TokenOf(UINTN TokenNumber, ImageToken *Token);
// 1..PeiNonEx and PeiCount+1..PeiCount+DxeNonEx: the tokens that have no ex number.
bool IsNonExToken(UINTN TokenNumber);
// The SKU both images' tokens resolve to: the DXE image's SystemSkuId.
UINT64 CurrentSku();

}  // namespace knobstore
