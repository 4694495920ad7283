// A page of the application: its handle (a vendor device path and its Config Access)
// and its package list in the HII database.
#pragma once
#include "efi/hii_package.h"
#include "efi/protocol/device_path.h"
#include "efi/protocol/hii_config_access.h"

#pragma pack(push, 1)
struct PageDevicePath {
  EFI_DEVICE_PATH_PROTOCOL Vendor;  // Hardware/Vendor, length 20
  EFI_GUID Guid;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(PageDevicePath) == 24);

struct SetupPage {
  PageDevicePath Path;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access;
  EFI_HANDLE Handle;
  EFI_HII_HANDLE HiiHandle;
};

// Installs the page's device path (of VendorGuid) and Config Access on a new handle.
EFI_STATUS InstallSetupPage(SetupPage *Page, const EFI_GUID &VendorGuid, EFI_HII_CONFIG_ACCESS_PROTOCOL *Access);
// Adds the page's packages (each behind its 32-bit length, NULL-ended) under FormSetGuid.
EFI_STATUS PublishSetupPage(SetupPage *Page, const EFI_GUID &FormSetGuid, const VOID *Forms, const VOID *Strings);
// Removes the packages and uninstalls the handle (each only when present).
VOID RemoveSetupPage(SetupPage *Page);
