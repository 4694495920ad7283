// What the network drivers ask of a controller: its MAC address and VLAN, the MAC text
// that names their variables and forms, the network controller under a child handle,
// and the image-unload routine they share.
#pragma once
#include "efi/status.h"

// The MAC address (up to 32 bytes) and its length, from the controller's Simple Network
// interface, else from a Managed Network child made for the moment.
EFI_STATUS GetNicMacAddress(EFI_HANDLE Handle, UINT8 *Address, UINT32 *Length);
// The VLAN identifier of the first VLAN node of the handle's device path; 0 without one.
UINT16 GetVlanIdOfHandle(EFI_HANDLE Handle);
// Two upper-case hexadecimal digits per MAC byte, and on a VLAN "\" and four digits of
// the VLAN identifier; a pool string the caller frees.
EFI_STATUS BuildMacText(EFI_HANDLE Handle, CHAR16 **Text);
// The controller that opened Protocol on Controller BY_DRIVER; NULL when none did.
EFI_HANDLE FindNicHandle(EFI_HANDLE Controller, const EFI_GUID *Protocol);

// One row of a language table; a NULL Language ends the table.
struct LanguageTextRow {
  CHAR8 *Language;
  CHAR16 *Text;
};
// Frees every row's texts, then the table.
VOID FreeLanguageTable(LanguageTextRow *Table);

// Disconnects every controller from each driver binding of this image and uninstalls
// the bindings with their component names. The first failure is returned (and the
// image must then stay loaded).
EFI_STATUS UnloadNetworkDriver(EFI_HANDLE ImageHandle);
