/*
 * Finds the bytes of the two database images. FindHobList caches the hand-off list for
 * FindPeiDatabase, which returns a pointer into that list, not a copy. LoadDxeDatabase goes from
 * the image handle to its device's firmware volume, reads the raw section and passes it to
 * CopyDxeDatabase, whose pool copy is what the caller receives.
 */
#include "database_sources.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "database_image.h"
#include "efi/configuration_tables.h"
#include "efi/pi_hob.h"
#include "efi/protocol/firmware_volume2.h"

namespace knobstore {

namespace {

VOID *gHobList;
// Set before the search, so an absent list is remembered as well: a null gHobList alone could not
// tell "not there" from "not looked for yet".
bool gHobListSought;

}  // namespace

VOID *FindHobList() {
  if (gHobListSought) return gHobList;
  gHobListSought = true;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
    if (gST->ConfigurationTable[i].VendorGuid == gEfiHobListGuid) {
      gHobList = gST->ConfigurationTable[i].VendorTable;
      break;
    }
  }
  return gHobList;
}

bool FindPeiDatabase(VOID *HobList, UINT8 **Data, UINTN *Size) {
  if (HobList == nullptr) return false;
  const EFI_GUID wanted = PCD_PEI_DATABASE_HOB_GUID;
  UINT8 *at = static_cast<UINT8 *>(HobList);
  // The hand-off table, first in every list, says where the list ends.
  UINT8 *end = nullptr;
  const auto *handoff = reinterpret_cast<const EFI_HOB_HANDOFF_INFO_TABLE *>(at);
  // The end is taken one header past the named address, so that an end block starting there can
  // still be read. If the table is unusable, end stays null and only the block types and lengths
  // stop the walk.
  if (handoff->Header.HobType == EFI_HOB_TYPE_HANDOFF && handoff->Header.HobLength >= sizeof(*handoff) &&
      handoff->EfiEndOfHobList > reinterpret_cast<UINTN>(at))
    end = reinterpret_cast<UINT8 *>(static_cast<UINTN>(handoff->EfiEndOfHobList)) + sizeof(EFI_HOB_GENERIC_HEADER);

  for (;;) {
    // The remaining room is checked before the header is read, and the block's own length against
    // it afterwards.
    if (end != nullptr && (at >= end || static_cast<UINTN>(end - at) < sizeof(EFI_HOB_GENERIC_HEADER))) return false;
    const auto *header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(at);
    if (header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER))
      return false;
    if (end != nullptr && header->HobLength > static_cast<UINTN>(end - at)) return false;
    const auto *guidHob = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(at);
    // The length test comes before the name is compared, since a shorter block has no whole GUID.
    // With the 24-byte GUID block header, a HobLength of 280 gives a Size of 256.
    if (header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && header->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        guidHob->Name == wanted) {
      *Data = at + sizeof(EFI_HOB_GUID_TYPE);
      *Size = header->HobLength - sizeof(EFI_HOB_GUID_TYPE);
      return true;
    }
    at += header->HobLength;
  }
}

EFI_STATUS LoadDxeDatabase(EFI_HANDLE ImageHandle, UINT8 **Image) {
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  const EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &loadedImageGuid, reinterpret_cast<VOID **>(&loaded))) ||
      loaded->DeviceHandle == nullptr)
    return EFI_NOT_FOUND;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *volume = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(loaded->DeviceHandle, &gEfiFirmwareVolume2ProtocolGuid,
                                    reinterpret_cast<VOID **>(&volume))))
    return EFI_NOT_FOUND;

  const EFI_GUID file = PCD_DXE_DATABASE_FILE_GUID;
  // ReadSection allocates the buffer itself when it is handed a null pointer.
  PoolPtr<UINT8> section;
  UINTN sectionSize = 0;
  UINT32 authentication = 0;
  if (EFI_ERROR(volume->ReadSection(volume, &file, EFI_SECTION_RAW, 0, reinterpret_cast<VOID **>(section.Receive()),
                                    &sectionSize, &authentication)) ||
      !section)
    return EFI_NOT_FOUND;

  return CopyDxeDatabase(section.Get(), sectionSize, Image);
}

EFI_STATUS CopyDxeDatabase(const VOID *Section, UINTN SectionSize, UINT8 **Image) {
  PcdDatabaseHeader header{};
  EFI_STATUS status = CheckDatabaseHeader(Section, SectionSize, &header);
  if (EFI_ERROR(status)) return status;
  // A Length of 0x1000 with UninitDataSize 0x200 gives 0x1200 bytes, the last 0x200 left zero.
  // Image is written only on success.
  UINT8 *copy = static_cast<UINT8 *>(AllocateZeroPool(static_cast<UINTN>(header.Length) + header.UninitDataSize));
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyMem(copy, Section, header.Length);
  *Image = copy;
  return EFI_SUCCESS;
}

}  // namespace knobstore
