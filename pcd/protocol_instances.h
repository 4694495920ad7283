// The four protocol instances the service installs, all answered by the same workers.
#pragma once
#include "efi/protocol/pcd.h"
#include "efi/protocol/pcd_info.h"

namespace knobstore {

extern PcdTokenProtocol gPcdTokenProtocol;
extern EFI_PCD_PROTOCOL gEfiPcdProtocol;
extern GetPcdInfoProtocol gGetPcdInfoProtocol;
extern EFI_GET_PCD_INFO_PROTOCOL gEfiGetPcdInfoProtocol;

}  // namespace knobstore
