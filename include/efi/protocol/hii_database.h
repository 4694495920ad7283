// HII Database protocol.
#pragma once
#include "efi/hii_package.h"
#include "efi/system_table.h"

// Declares the central store for the packages of strings, forms, fonts and images that drivers
// publish. NewPackageList returns the handle that the update, export and remove calls need
// afterwards, and that the string, font and image protocols take as well. Clients can register a
// function to be told of changes to a package type. Keyboard layouts are kept in the same store
// but are addressed by GUID instead of by handle.
#define EFI_HII_DATABASE_PROTOCOL_GUID \
  EFI_GUID_INIT(0xef9fc172, 0xa1b2, 0x4693, 0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42)
inline constexpr EFI_GUID gEfiHiiDatabaseProtocolGuid = EFI_HII_DATABASE_PROTOCOL_GUID;

// Each value is a separate bit, but a registration takes one of them, so a client interested in
// both new and removed packages registers twice.
typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;
#define EFI_HII_DATABASE_NOTIFY_NEW_PACK 0x00000001
#define EFI_HII_DATABASE_NOTIFY_REMOVE_PACK 0x00000002
#define EFI_HII_DATABASE_NOTIFY_EXPORT_PACK 0x00000004
#define EFI_HII_DATABASE_NOTIFY_ADD_PACK 0x00000008

// PackageGuid is meaningful just for packages of the GUID type, so look at PackageType before
// using it.
typedef EFI_STATUS(EFIAPI *EFI_HII_DATABASE_NOTIFY)(UINT8 PackageType, const EFI_GUID *PackageGuid,
                                                    const EFI_HII_PACKAGE_HEADER *Package, EFI_HII_HANDLE Handle,
                                                    EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

// Head of a keyboard layout; its key descriptors follow.
#pragma pack(push, 1)
struct EFI_HII_KEYBOARD_LAYOUT {
  // Byte length of the whole layout, descriptors included; adding it to the start of one layout
  // reaches the next.
  UINT16 LayoutLength;
  EFI_GUID Guid;
  // Sits at byte 18, which is not a multiple of 4. Access it through the packed struct or copy it
  // out; a plain UINT32 pointer to it would be misaligned.
  UINT32 LayoutDescriptorStringOffset;
  UINT8 DescriptorCount;
};
#pragma pack(pop)
// 2 + 16 + 4 + 1 = 23 with no padding, so the first key descriptor starts at byte 23.
static_assert(offsetof(EFI_HII_KEYBOARD_LAYOUT, Guid) == 2 &&
              offsetof(EFI_HII_KEYBOARD_LAYOUT, LayoutDescriptorStringOffset) == 18 &&
              offsetof(EFI_HII_KEYBOARD_LAYOUT, DescriptorCount) == 22 && sizeof(EFI_HII_KEYBOARD_LAYOUT) == 23);

struct EFI_HII_DATABASE_PROTOCOL {
  EFI_STATUS(EFIAPI *NewPackageList)(const EFI_HII_DATABASE_PROTOCOL *This,
                                     const EFI_HII_PACKAGE_LIST_HEADER *PackageList, EFI_HANDLE DriverHandle,
                                     EFI_HII_HANDLE *Handle);
  // The handle is no longer valid once this succeeds, so drop any stored copies of it.
  EFI_STATUS(EFIAPI *RemovePackageList)(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle);
  EFI_STATUS(EFIAPI *UpdatePackageList)(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                        const EFI_HII_PACKAGE_LIST_HEADER *PackageList);
  // PackageGuid only for EFI_HII_PACKAGE_TYPE_GUID; HandleBufferLength is in bytes.
  EFI_STATUS(EFIAPI *ListPackageLists)(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                       const EFI_GUID *PackageGuid, UINTN *HandleBufferLength,
                                       EFI_HII_HANDLE *Handle);
  // A NULL Handle exports all package lists. BufferSize is the capacity on entry and the size
  // needed on return, so a first call with 0 can be used to size the buffer.
  EFI_STATUS(EFIAPI *ExportPackageLists)(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE Handle,
                                         UINTN *BufferSize, EFI_HII_PACKAGE_LIST_HEADER *Buffer);
  // Keep *NotifyHandle: it is what UnregisterPackageNotify takes, and the function pointer cannot
  // be used in its place.
  EFI_STATUS(EFIAPI *RegisterPackageNotify)(const EFI_HII_DATABASE_PROTOCOL *This, UINT8 PackageType,
                                            const EFI_GUID *PackageGuid, EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                            EFI_HII_DATABASE_NOTIFY_TYPE NotifyType, EFI_HANDLE *NotifyHandle);
  EFI_STATUS(EFIAPI *UnregisterPackageNotify)(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HANDLE NotificationHandle);
  // The length is in bytes and 16 bits wide: two layouts need 32, and a buffer can hold at most
  // 4095 GUIDs.
  EFI_STATUS(EFIAPI *FindKeyboardLayouts)(const EFI_HII_DATABASE_PROTOCOL *This, UINT16 *KeyGuidBufferLength,
                                          EFI_GUID *KeyGuidBuffer);
  // A NULL KeyGuid asks for the current layout.
  EFI_STATUS(EFIAPI *GetKeyboardLayout)(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_GUID *KeyGuid,
                                        UINT16 *KeyboardLayoutLength, EFI_HII_KEYBOARD_LAYOUT *KeyboardLayout);
  EFI_STATUS(EFIAPI *SetKeyboardLayout)(const EFI_HII_DATABASE_PROTOCOL *This, const EFI_GUID *KeyGuid);
  // Leads back from a package list to the DriverHandle given to NewPackageList.
  EFI_STATUS(EFIAPI *GetPackageListHandle)(const EFI_HII_DATABASE_PROTOCOL *This, EFI_HII_HANDLE PackageListHandle,
                                           EFI_HANDLE *DriverHandle);
};
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, ListPackageLists) == 24 &&
              offsetof(EFI_HII_DATABASE_PROTOCOL, ExportPackageLists) == 32 &&
              offsetof(EFI_HII_DATABASE_PROTOCOL, FindKeyboardLayouts) == 56 &&
              offsetof(EFI_HII_DATABASE_PROTOCOL, GetPackageListHandle) == 80 &&
              sizeof(EFI_HII_DATABASE_PROTOCOL) == 88);
