// drvcfg's two forms: the Driver Configuration protocols of drivers, and the HII package
// lists of handles with HII Config Access exported to and imported from files.
#pragma once
#include "efi/protocol/hii_database.h"
#include "efi/shell_types.h"
#include "efi/system_table.h"

struct ConfigurationRequest {
  const CHAR8 *Language;  // as typed, or null
  BOOLEAN ForceDefaults;
  UINT32 DefaultType;
  BOOLEAN AllChildren;  // "-c"
  BOOLEAN Validate;     // "-v"
  BOOLEAN Set;          // "-s"
  EFI_HANDLE Driver;    // each may be null
  EFI_HANDLE Controller;
  EFI_HANDLE Child;
};

// Lists, validates, forces defaults or sets options through Driver Configuration 2 (else
// 1), then carries out the action each driver asks for. 0, 2 (no language matched), 3 (a
// driver lacks both protocols), 7 (a configuration call failed) or 14 (no driver offers
// them).
SHELL_STATUS ConfigureThroughDriverConfiguration(const ConfigurationRequest &Request);

// The package list whose device-path package names the same device as Path.
EFI_STATUS FindHiiHandleByDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HII_HANDLE *HiiHandle,
                                     EFI_HII_DATABASE_PROTOCOL *Database);
// The package list of a handle's device; a null handle gives a null HII handle.
EFI_STATUS FindHiiHandleOfHandle(EFI_HANDLE Handle, EFI_HII_HANDLE *HiiHandle, EFI_HII_DATABASE_PROTOCOL *Database);

// "-o": the package list of Driver's device (every one for null) into a new file.
SHELL_STATUS ExportPackageListsToFile(const CHAR16 *FileName, EFI_HANDLE Driver);
// "-i": the package lists of a file into the database, replacing those of the same
// device (or of Driver's device).
SHELL_STATUS ImportPackageListsFromFile(const CHAR16 *FileName, EFI_HANDLE Driver);
