/*
 * Gives a page a handle with a device path and Config Access, then attaches its HII packages to
 * that handle. InstallSetupPage comes first because PublishSetupPage passes on the handle it
 * creates. The installed path lies inside the SetupPage itself, so the structure must stay in
 * place until RemoveSetupPage.
 */
#include "setup_pages.h"

#include "base/globals.h"
#include "support/hii.h"

EFI_STATUS InstallSetupPage(SetupPage *Page, const EFI_GUID &VendorGuid, EFI_HII_CONFIG_ACCESS_PROTOCOL *Access) {
  Page->Path = PageDevicePath{{1, 4, {20, 0}}, VendorGuid, {0x7F, 0xFF, {4, 0}}};
  Page->Access = Access;
  Page->Handle = nullptr;
  Page->HiiHandle = nullptr;
  return gBS->InstallMultipleProtocolInterfaces(&Page->Handle, &gEfiDevicePathProtocolGuid, &Page->Path,
                                                &gEfiHiiConfigAccessProtocolGuid, Access, nullptr);
}

EFI_STATUS PublishSetupPage(SetupPage *Page, const EFI_GUID &FormSetGuid, const VOID *Forms, const VOID *Strings) {
  Page->HiiHandle = PublishPackageList(&FormSetGuid, Page->Handle, Forms, Strings, nullptr);
  return Page->HiiHandle ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

VOID RemoveSetupPage(SetupPage *Page) {
  // Packages go before the handle they were published with.
  if (Page->HiiHandle) WithdrawPackageList(Page->HiiHandle);
  Page->HiiHandle = nullptr;
  if (Page->Handle)
    gBS->UninstallMultipleProtocolInterfaces(Page->Handle, &gEfiDevicePathProtocolGuid, &Page->Path,
                                             &gEfiHiiConfigAccessProtocolGuid, Page->Access, nullptr);
  Page->Handle = nullptr;
}
