// The Firmware Management dump: the package and each image descriptor.
#include "base/memory.h"
#include "efi/protocol/firmware_management.h"
#include "protocol_dumps.h"

namespace {

// "(" and the names of the set attribute bits and " )", or "None".
CHAR16 *AttributeSettingText(UINT64 Setting) {
  // The table order is the printing order. Each name carries its own leading space, so two set
  // bits give "( FIRST SECOND )" with no separator logic.
  static constexpr struct {
    UINT64 Bit;
    const CHAR16 *Name;
  } Names[] = {
      {IMAGE_ATTRIBUTE_IMAGE_UPDATABLE, u" IMAGE_ATTRIBUTE_IMAGE_UPDATABLE"},
      {IMAGE_ATTRIBUTE_RESET_REQUIRED, u" IMAGE_ATTRIBUTE_RESET_REQUIRED"},
      {IMAGE_ATTRIBUTE_AUTHENTICATION_REQUIRED, u" IMAGE_ATTRIBUTE_AUTHENTICATION_REQUIRED"},
      {IMAGE_ATTRIBUTE_IN_USE, u" IMAGE_ATTRIBUTE_IN_USE"},
      {IMAGE_ATTRIBUTE_UEFI_IMAGE, u" IMAGE_ATTRIBUTE_UEFI_IMAGE"},
  };
  DumpText text;
  bool any = false;
  for (const auto &name : Names) {
    if ((Setting & name.Bit) == 0) continue;
    // The bracket waits for the first match. Bits outside the table are skipped, so a setting made
    // up only of those still reads "None".
    if (!any) text.Format(u"(");
    any = true;
    text.Format(u"%s", name.Name);
  }
  if (!any) return CopyDumpWord(u"None");
  return text.Format(u" )").Take();
}

// The bytes a descriptor of this version holds; 0 for version 0.
UINTN DescriptorBytes(UINT32 Version) {
  // Zero tells the caller that no descriptor can be read.
  if (Version == 0) return 0;
  if (Version == 1) return FirmwareImageDescriptorV1Size;
  if (Version == 2) return FirmwareImageDescriptorV2Size;
  // Versions above 3 are read as version 3, and AppendDescriptor's last branch makes the same
  // choice. The two must change together.
  return FirmwareImageDescriptorV3Size;
}

// Prints the fields that exist in the given version. Later fields hold zeros in Image, because
// only that version's bytes were copied in, so each layout has its own string and leaves them out.
VOID AppendDescriptor(DumpText &Text, UINTN Number, UINT32 Version, const EFI_FIRMWARE_IMAGE_DESCRIPTOR &Image) {
  PoolPtr<CHAR16> setting(AttributeSettingText(Image.AttributesSetting));
  UINT32 index = Image.ImageIndex;
  UINT64 size = Image.Size;
  if (Version == 1) {
    Text.String(DumpToken::FirmwareImageV1, static_cast<UINT32>(Number), index, &Image.ImageTypeId, Image.ImageId,
                Image.ImageIdName, Image.Version, Image.VersionName, size, Image.AttributesSupported, setting.Get(),
                Image.Compatibilities);
  } else if (Version == 2) {
    Text.String(DumpToken::FirmwareImageV2, static_cast<UINT32>(Number), index, &Image.ImageTypeId, Image.ImageId,
                Image.ImageIdName, Image.Version, Image.VersionName, size, Image.AttributesSupported, setting.Get(),
                Image.Compatibilities, Image.LowestSupportedImageVersion);
  } else {
    Text.String(DumpToken::FirmwareImageV3, static_cast<UINT32>(Number), index, &Image.ImageTypeId, Image.ImageId,
                Image.ImageIdName, Image.Version, Image.VersionName, size, Image.AttributesSupported, setting.Get(),
                Image.Compatibilities, Image.LowestSupportedImageVersion, Image.LastAttemptVersion,
                Image.LastAttemptStatus, Image.HardwareInstance);
  }
}

}  // namespace

CHAR16 *DumpFirmwareManagement(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto *fmp = OpenForDump<EFI_FIRMWARE_MANAGEMENT_PROTOCOL>(Handle, gEfiFirmwareManagementProtocolGuid);
  if (fmp == nullptr) return nullptr;
  if (!Verbose) return CopyDumpWord(u"FirmwareManagement");

  UINTN info_size = 0;
  UINT32 descriptor_version = 0;
  UINT8 descriptor_count = 0;
  UINTN descriptor_size = 0;
  UINT32 package_version = 0;
  CHAR16 *package_name = nullptr;
  // The first call passes no buffer and must answer EFI_BUFFER_TOO_SMALL with the size needed. Any
  // other answer, even success, means there is nothing to list.
  if (fmp->GetImageInfo(fmp, &info_size, nullptr, &descriptor_version, &descriptor_count, &descriptor_size,
                        &package_version, &package_name) != EFI_BUFFER_TOO_SMALL ||
      info_size == 0)
    return nullptr;
  PoolPtr<UINT8> info(static_cast<UINT8 *>(AllocateZeroPool(info_size)));
  if (!info) return nullptr;
  // Cleared so that the owner below takes only a name set by the second call.
  package_name = nullptr;
  if (EFI_ERROR(fmp->GetImageInfo(fmp, &info_size, reinterpret_cast<EFI_FIRMWARE_IMAGE_DESCRIPTOR *>(info.Get()),
                                  &descriptor_version, &descriptor_count, &descriptor_size, &package_version,
                                  &package_name)))
    return nullptr;
  // The driver allocates the version name for the caller. The owner frees it after the text has
  // used it.
  PoolPtr<CHAR16> package_name_owner(package_name);

  DumpText text;
  text.String(DumpToken::FirmwareInfoSize, static_cast<UINT64>(info_size))
      .String(DumpToken::FirmwareDescriptorVersion, descriptor_version)
      .String(DumpToken::FirmwareDescriptorCount, static_cast<UINT32>(descriptor_count))
      .String(DumpToken::FirmwareDescriptorSize, static_cast<UINT64>(descriptor_size))
      .String(DumpToken::FirmwarePackageVersion, package_version)
      .String(DumpToken::FirmwarePackageVersionName, package_name);

  // Only descriptors that lie whole inside what the driver returned are read.
  UINTN needed = DescriptorBytes(descriptor_version);
  // The package lines are still returned when the descriptors cannot be read. Passing this test
  // also proves descriptor_size is not zero, which the division below relies on.
  if (needed == 0 || descriptor_size < needed) return text.Take();
  UINTN count = descriptor_count;
  // The driver's count is capped by the bytes returned: 100 bytes with descriptors of 48 allow 100
  // / 48 = 2, even if the count says 3.
  if (count > info_size / descriptor_size) count = info_size / descriptor_size;
  // Steps by the driver's descriptor size but copies only the bytes known for the version, so
  // larger descriptors are still walked correctly. The copy also avoids any alignment demand on
  // the buffer.
  auto descriptor_at = [&](UINTN Index) -> EFI_FIRMWARE_IMAGE_DESCRIPTOR {
    EFI_FIRMWARE_IMAGE_DESCRIPTOR image = {};
    CopyMem(&image, info.Get() + Index * descriptor_size, needed);
    return image;
  };
  bool duplicate_id = false;
  for (UINTN i = 0; i < count && !text.Failed(); ++i) {
    EFI_FIRMWARE_IMAGE_DESCRIPTOR image = descriptor_at(i);
    AppendDescriptor(text, i, descriptor_version, image);
    // Comparing with later descriptors alone meets each pair once. The flag gathers the result, so
    // the warning appears one time, after the list.
    for (UINTN j = i + 1; j < count; ++j) {
      if (descriptor_at(j).ImageId == image.ImageId) duplicate_id = true;
    }
  }
  if (duplicate_id) text.String(DumpToken::FirmwareImageIdNotUnique);
  return text.Take();
}
