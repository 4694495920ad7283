// Token information: type, size and name, by database token number or by token space.
#pragma once
#include "efi/protocol/pcd_info.h"
#include "token_layout.h"

namespace knobstore {

EFI_PCD_TYPE TokenTypeCode(LocalTokenWord Word);
// "Space.Token" (or "Space" alone) from the image's name table, in pool memory the caller
// frees; NULL when the image has no names.
CHAR8 *BuildTokenName(bool TokenSpaceOnly, const ImageToken &Token);

EFI_STATUS GetInfoByNumber(UINTN TokenNumber, EFI_PCD_INFO *PcdInfo);
EFI_STATUS GetInfo(const EFI_GUID *Guid, UINTN TokenNumber, EFI_PCD_INFO *PcdInfo);

}  // namespace knobstore
