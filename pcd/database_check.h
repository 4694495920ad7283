// The token-level check of a database image, made once its tokens are numbered: every
// size entry, value, SKU element, HII entry, name and ex-map entry must lie inside the
// image. An image that fails is refused as a whole.
#pragma once
#include "database_image.h"

namespace knobstore {

// Also builds Image->SizeIndex (freed again on failure). EFI_VOLUME_CORRUPTED or
// EFI_OUT_OF_RESOURCES.
EFI_STATUS CheckDatabaseTokens(DatabaseImage *Image);

}  // namespace knobstore
