// Firmware Management protocol: the firmware images a device carries and their versions.
#pragma once
#include "efi/system_table.h"

// Lists, reads, checks and replaces the firmware images inside a device. A caller first asks
// GetImageInfo for the buffer size, calls it again to fill the buffer, and steps through the
// descriptors. The ImageIndex found there names the image in the later calls. CheckImage can test
// a candidate before SetImage writes it, and the package calls treat the device's images as one
// versioned set.
#define EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GUID \
  EFI_GUID_INIT(0x86c77a67, 0x0b97, 0x4633, 0xa1, 0x87, 0x49, 0x10, 0x4d, 0x06, 0x68, 0x5c)
inline constexpr EFI_GUID gEfiFirmwareManagementProtocolGuid = EFI_FIRMWARE_MANAGEMENT_PROTOCOL_GUID;

// Image attribute bits (AttributesSupported, AttributesSetting).
#define IMAGE_ATTRIBUTE_IMAGE_UPDATABLE 0x0000000000000001ULL
// A bit in AttributesSetting carries meaning only if the same bit is set in AttributesSupported; a
// clear supported bit means unknown, not off.
#define IMAGE_ATTRIBUTE_RESET_REQUIRED 0x0000000000000002ULL
#define IMAGE_ATTRIBUTE_AUTHENTICATION_REQUIRED 0x0000000000000004ULL
#define IMAGE_ATTRIBUTE_IN_USE 0x0000000000000008ULL
#define IMAGE_ATTRIBUTE_UEFI_IMAGE 0x0000000000000010ULL

// One image; the fields after Compatibilities exist from the descriptor version noted.
// Descriptors follow one another DescriptorSize bytes apart.
struct EFI_FIRMWARE_IMAGE_DESCRIPTOR {
  // Counts from 1, so the first image is 1 and not 0.
  UINT8 ImageIndex;
  EFI_GUID ImageTypeId;
  UINT64 ImageId;
  // Belongs to the driver, so the caller must not free it.
  CHAR16 *ImageIdName;  // the driver's own text
  UINT32 Version;
  CHAR16 *VersionName;  // the driver's own text
  // Size of the image in bytes; 0 if the driver cannot tell.
  UINTN Size;
  UINT64 AttributesSupported;
  UINT64 AttributesSetting;
  UINT64 Compatibilities;
  // Read this and the later fields only after checking DescriptorVersion: in a version 1 array
  // these bytes already belong to the next descriptor.
  UINT32 LowestSupportedImageVersion;  // version 2
  UINT32 LastAttemptVersion;           // version 3
  UINT32 LastAttemptStatus;            // version 3
  UINT64 HardwareInstance;             // version 3
};
static_assert(offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, ImageTypeId) == 4 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, ImageId) == 24 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, ImageIdName) == 32 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, Version) == 40 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, VersionName) == 48 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, Size) == 56 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, Compatibilities) == 80 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, LowestSupportedImageVersion) == 88 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, LastAttemptVersion) == 92 &&
              offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, HardwareInstance) == 104 &&
              sizeof(EFI_FIRMWARE_IMAGE_DESCRIPTOR) == 112);
// The bytes a descriptor of each version holds.
constexpr UINTN FirmwareImageDescriptorV1Size = offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, LowestSupportedImageVersion);
// The version 1 size is 88 and this adds one 4-byte field, giving 92. To step through an array use
// the DescriptorSize that GetImageInfo returned, not these constants or sizeof: with a stride of
// 88 the third descriptor is at 176, while plain indexing would look at 224.
constexpr UINTN FirmwareImageDescriptorV2Size = offsetof(EFI_FIRMWARE_IMAGE_DESCRIPTOR, LastAttemptVersion);
// Includes the 4 padding bytes before HardwareInstance, hence 112.
constexpr UINTN FirmwareImageDescriptorV3Size = sizeof(EFI_FIRMWARE_IMAGE_DESCRIPTOR);

// Called by the driver during SetImage with the percentage done, up to 100.
typedef EFI_STATUS(EFIAPI *EFI_FIRMWARE_MANAGEMENT_UPDATE_IMAGE_PROGRESS)(UINTN Completion);

struct EFI_FIRMWARE_MANAGEMENT_PROTOCOL {
  // *PackageVersionName is a pool string the caller frees.
  EFI_STATUS(EFIAPI *GetImageInfo)(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, UINTN *ImageInfoSize,
                                   EFI_FIRMWARE_IMAGE_DESCRIPTOR *ImageInfo, UINT32 *DescriptorVersion,
                                   UINT8 *DescriptorCount, UINTN *DescriptorSize, UINT32 *PackageVersion,
                                   CHAR16 **PackageVersionName);
  // ImageSize is the buffer's capacity on entry and the image's size on return; if the buffer is
  // too small, it returns the size to allocate.
  EFI_STATUS(EFIAPI *GetImage)(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, UINT8 ImageIndex, VOID *Image,
                               UINTN *ImageSize);
  // Progress may be null when the caller wants no reports. On an abort the driver may return a
  // pool string in AbortReason, which the caller frees.
  EFI_STATUS(EFIAPI *SetImage)(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, UINT8 ImageIndex, const VOID *Image,
                               UINTN ImageSize, const VOID *VendorCode,
                               EFI_FIRMWARE_MANAGEMENT_UPDATE_IMAGE_PROGRESS Progress, CHAR16 **AbortReason);
  // Changes nothing on the device. The verdict is in ImageUpdatable, so a successful status alone
  // does not mean the image will be accepted.
  EFI_STATUS(EFIAPI *CheckImage)(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, UINT8 ImageIndex, const VOID *Image,
                                 UINTN ImageSize, UINT32 *ImageUpdatable);
  EFI_STATUS(EFIAPI *GetPackageInfo)(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, UINT32 *PackageVersion,
                                     CHAR16 **PackageVersionName, UINT32 *PackageVersionNameMaxLen,
                                     UINT64 *AttributesSupported, UINT64 *AttributesSetting);
  // Changes only the package's version data, not the images themselves.
  EFI_STATUS(EFIAPI *SetPackageInfo)(EFI_FIRMWARE_MANAGEMENT_PROTOCOL *This, const VOID *Image, UINTN ImageSize,
                                     const VOID *VendorCode, UINT32 PackageVersion,
                                     const CHAR16 *PackageVersionName);
};
static_assert(offsetof(EFI_FIRMWARE_MANAGEMENT_PROTOCOL, CheckImage) == 24 &&
              sizeof(EFI_FIRMWARE_MANAGEMENT_PROTOCOL) == 48);
