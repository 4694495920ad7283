// The one variable store of an image's pages: its GUID, name and store id. Each image
// that links the form helpers fills gFormStore once, before building its forms; the
// configuration headers, the request match, the browser-data exchange and the check
// boxes refer to it.
#pragma once
#include "efi/hii_ifr.h"

struct FormStore {
  EFI_GUID Guid;
  const CHAR16 *Name;
  EFI_VARSTORE_ID VarStoreId;
};

extern FormStore gFormStore;
