// The Loaded Image dump: the image's name (or file path), and every field when verbose.
#include "base/globals.h"
#include "efi/protocol/firmware_volume2.h"
#include "efi/protocol/loaded_image.h"
#include "protocol_dumps.h"
#include "support/device_path.h"
#include "support/device_path_text.h"
#include "support/image_debug.h"

namespace {

// The user-interface section of the firmware file that the path's firmware-file node
// names, read through the device's Firmware Volume 2; null when there is none.
CHAR16 *ImageNameFromFirmwareVolume(const EFI_LOADED_IMAGE_PROTOCOL &Image) {
  // The lengths are checked before the walk, since a node with a bad length would send
  // StepToNextNode astray.
  if (Image.FilePath == nullptr || !CheckDevicePathLengths(Image.FilePath, 0)) return nullptr;
  const EFI_GUID *file_name = nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL *node = Image.FilePath; !IsEndEntireNode(node); node = StepToNextNode(node)) {
    // The length test makes sure the whole GUID lies inside the node before the cast reads it.
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_PIWG_FW_FILE_DP &&
        DeviceNodeLength(node) >= sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
      // Points into the image's own path, so nothing is allocated; the first matching node wins.
      file_name = &reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *>(node)->FvFileName;
      break;
    }
  }
  if (file_name == nullptr) return nullptr;
  auto *volume = OpenForDump<EFI_FIRMWARE_VOLUME2_PROTOCOL>(Image.DeviceHandle, gEfiFirmwareVolume2ProtocolGuid);
  if (volume == nullptr) return nullptr;
  // A null buffer asks ReadSection to allocate one from pool. That buffer becomes the returned
  // name, and the caller frees it.
  VOID *section = nullptr;
  UINTN size = 0;
  UINT32 authentication = 0;
  if (EFI_ERROR(volume->ReadSection(volume, file_name, EFI_SECTION_USER_INTERFACE, 0, &section, &size,
                                    &authentication)))
    return nullptr;
  // The section is a UCS-2 text; make sure it ends within what was read.
  auto *name = static_cast<CHAR16 *>(section);
  // Bytes become whole characters: 10 bytes give 5, and index 4 is overwritten with the
  // terminator. A size of 0 or 1 gives none, so the buffer is freed and there is no name.
  UINTN characters = size / sizeof(CHAR16);
  if (characters == 0) {
    FreePool(section);
    return nullptr;
  }
  name[characters - 1] = u'\0';
  return name;
}

// Widens a pointer to 64 bits, so the variadic formatter gets the same size on 32-bit and 64-bit
// builds.
UINT64 Address(const VOID *Pointer) { return reinterpret_cast<UINTN>(Pointer); }

}  // namespace

const CHAR16 *MemoryTypeName(UINT32 Type) {
  // The position in the table is the memory type's number, so 3 gives EfiBootServicesCode. Entries
  // must keep the order of the UEFI enumeration.
  static constexpr const CHAR16 *Names[] = {
      u"EfiReservedMemoryType",  u"EfiLoaderCode",           u"EfiLoaderData",
      u"EfiBootServicesCode",    u"EfiBootServicesData",     u"EfiRuntimeServicesCode",
      u"EfiRuntimeServicesData", u"EfiConventionalMemory",   u"EfiUnusableMemory",
      u"EfiACPIReclaimMemory",   u"EfiACPIMemoryNVS",        u"EfiMemoryMappedIO",
      u"EfiMemoryMappedIOPortSpace", u"EfiPalCode",
  };
  if (Type < sizeof(Names) / sizeof(Names[0])) return Names[Type];
  if (Type == 15) return u"EfiMaxMemoryType";
  // Null means the type has no name here.
  return nullptr;
}

// The terse form prefers the firmware-volume name and falls back to the path text. Both are held
// by owners, so the one not returned is freed.
CHAR16 *DumpLoadedImage(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto *image = OpenForDump<EFI_LOADED_IMAGE_PROTOCOL>(Handle, gEfiLoadedImageProtocolGuid);
  if (image == nullptr) return nullptr;
  PoolPtr<CHAR16> name(ImageNameFromFirmwareVolume(*image));
  PoolPtr<CHAR16> path(ConvertDevicePathToText(image->FilePath, TRUE, TRUE));
  if (!Verbose) {
    // Release passes the string to the caller without a copy.
    if (name) return name.Release();
    return path.Release();
  }
  DumpText text;
  if (name) text.String(DumpToken::ImageName, name.Get());
  // The order and widths of these arguments must follow the format string behind the token.
  // Handles and pointers go through Address for that reason.
  text.String(DumpToken::ImageFields, image->Revision, Address(image->ParentHandle), Address(image->SystemTable),
              Address(image->DeviceHandle), path.Get(), LocateDebugFileName(image->ImageBase, image->ImageSize),
              image->LoadOptionsSize, Address(image->LoadOptions), Address(image->ImageBase), image->ImageSize,
              MemoryTypeName(image->ImageCodeType), MemoryTypeName(image->ImageDataType), static_cast<UINT64>(reinterpret_cast<UINTN>(image->Unload)));
  return text.Take();
}
