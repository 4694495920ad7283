// Help pages from the string packages of an ".efi" image: the image is loaded, never
// started, its package list registered for as long as the search takes.
#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/hii_package_list.h"
#include "help_pages.h"
#include "shell/client_files.h"
#include "shell/help_reader.h"
#include "shell/protocol_files.h"
#include "support/hii.h"

namespace {

// The handle a help image's package list is registered for: a vendor node of our own.
struct HelpImagePath {
  // The two nodes must stay adjacent, because a device path is walked by adding each node's length
  // to its address.
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
// Node lengths are stored low byte first. Both nodes are shorter than 256 bytes, so the high byte
// is 0.
const HelpImagePath HelpImageDevicePath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
     EFI_GUID_INIT(0x714aef1a, 0x785c, 0x42ae, 0x8a, 0x6d, 0x94, 0x26, 0x49, 0xe0, 0xab, 0x7d)},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};

// Strings 1, 2, ... of the package list until one holds Command's page.
EFI_STATUS SearchStrings(EFI_HII_HANDLE Strings, const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText) {
  // Ids are tried in order and the first one without text ends the search, so pages after a gap
  // are not reached.
  for (UINT32 id = 1; id <= 0xFFFE; ++id) {
    PoolPtr<CHAR16> page(LookupHiiText(Strings, static_cast<EFI_STRING_ID>(id), nullptr));
    if (!page) return EFI_NOT_FOUND;
    const CHAR16 *body = page.Get();
    // The position is passed through a separate pointer, leaving page as the owner of the text.
    if (EFI_ERROR(FindHelpTitle(&body, Command))) continue;
    CHAR16 *result = nullptr;
    UINTN capacity = 0;
    EFI_STATUS status = ExtractHelpSections(body, Sections, &result, &capacity);
    if (!EFI_ERROR(status)) {
      *HelpText = result;
      return EFI_SUCCESS;
    }
    FreePool(result);
    // A page whose sections cannot be extracted does not end the search, as a later string may
    // serve; running out of memory does.
    if (status == EFI_OUT_OF_RESOURCES) return status;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS SearchLoadedImage(EFI_HANDLE Image, const CHAR16 *Command, const CHAR16 *Sections, CHAR16 **HelpText) {
  VOID *interface = nullptr;
  // Firmware puts this protocol on the handle when it loads an image that carries HII resources,
  // so the image need not be started.
  EFI_STATUS status = gBS->OpenProtocol(Image, &gEfiHiiPackageListProtocolGuid, &interface, gImageHandle, nullptr,
                                        EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  if (gHiiDatabase == nullptr) return EFI_NOT_FOUND;
  EFI_HANDLE driver = nullptr;
  // The null handle makes firmware create a new one, which exists only to own the package list.
  status = gBS->InstallProtocolInterface(&driver, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                         const_cast<HelpImagePath *>(&HelpImageDevicePath));
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE strings = nullptr;
  status = gHiiDatabase->NewPackageList(gHiiDatabase, static_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(interface),
                                        driver, &strings);
  if (!EFI_ERROR(status)) {
    status = SearchStrings(strings, Command, Sections, HelpText);
    // The package list is removed while its driver handle still exists. Taking the device path off
    // afterwards removes the handle too, as that was its only protocol from here.
    gHiiDatabase->RemovePackageList(gHiiDatabase, strings);
  }
  gBS->UninstallProtocolInterface(driver, &gEfiDevicePathProtocolGuid,
                                  const_cast<HelpImagePath *>(&HelpImageDevicePath));
  return status;
}

}  // namespace

EFI_STATUS ReadHelpFromImage(const CHAR16 *ManFileName, const CHAR16 *Command, const CHAR16 *Sections,
                             CHAR16 **HelpText) {
  PoolPtr<CHAR16> name(WithHelpExtension(ManFileName, u".man", u".efi"));
  if (!name) return EFI_INVALID_PARAMETER;
  PoolPtr<CHAR16> found(SearchFileOnPath(name.Get()));
  if (!found) return EFI_NOT_FOUND;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> path(ShellGetDevicePathFromFilePath(found.Get()));
  if (!path) return EFI_NOT_FOUND;
  EFI_HANDLE image = nullptr;
  // No source buffer is given, so firmware reads the file from the device path.
  EFI_STATUS status = gBS->LoadImage(FALSE, gImageHandle, path.Get(), nullptr, 0, &image);
  if (EFI_ERROR(status)) return status;
  status = SearchLoadedImage(image, Command, Sections, HelpText);
  // Unloading must wait until the search is over, since the package list lies in the image's
  // memory. The image is unloaded whether or not a page was found.
  gBS->UnloadImage(image);
  return status;
}
