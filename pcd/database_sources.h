// Where the two database images come from: the driver's own firmware volume (DXE image)
// and the earlier phase's hand-off block (PEI image).
#pragma once
#include "efi/status.h"

namespace knobstore {

#define PCD_DXE_DATABASE_FILE_GUID \
  EFI_GUID_INIT(0x80cf7257, 0x87ab, 0x47f9, 0xa3, 0xfe, 0xd5, 0x0b, 0x76, 0xd8, 0x95, 0x41)
#define PCD_PEI_DATABASE_HOB_GUID \
  EFI_GUID_INIT(0xea296d92, 0x0b69, 0x423c, 0x8c, 0x28, 0x33, 0xb4, 0xe0, 0xa9, 0x12, 0x68)

// The hand-off block list from the configuration table, looked up once; null when absent.
VOID *FindHobList();

// The PEI image in the hand-off blocks: its data and the bytes the block holds. The walk
// stops at the end block, at a block too short to be one (length 0 included), and at the
// end the hand-off table names. False when there is no such block.
bool FindPeiDatabase(VOID *HobList, UINT8 **Data, UINTN *Size);

// Reads the raw section of the DXE database file from the firmware volume the image was
// loaded from, as a pool copy of Length + UninitDataSize bytes (zeroed past the stored
// image) after its header was checked. EFI_NOT_FOUND without a volume or the section;
// EFI_VOLUME_CORRUPTED for a section that is not a database image.
EFI_STATUS LoadDxeDatabase(EFI_HANDLE ImageHandle, UINT8 **Image);
// The same for a section already read.
EFI_STATUS CopyDxeDatabase(const VOID *Section, UINTN SectionSize, UINT8 **Image);

}  // namespace knobstore
