// Pieces every layered network driver here repeats: a service keeps its own child of the
// layer below (made through that layer's service binding and opened BY_DRIVER for the
// controller), and each child it makes holds that protocol BY_CHILD_CONTROLLER so the
// handle database shows who uses whom.
#pragma once
#include "efi/system_table.h"

namespace driver_kit {

// A child of the service binding Binding on Controller whose Protocol is opened BY_DRIVER
// for Driver on behalf of Controller; on failure nothing is left behind.
EFI_STATUS OpenLowerChild(EFI_HANDLE Controller, EFI_HANDLE Driver, const EFI_GUID &Binding, const EFI_GUID &Protocol,
                          EFI_HANDLE *Child, VOID **Interface);
// Undoes OpenLowerChild; Child null does nothing.
VOID CloseLowerChild(EFI_HANDLE Controller, EFI_HANDLE Driver, const EFI_GUID &Binding, const EFI_GUID &Protocol,
                     EFI_HANDLE Child);

// Installs Protocol on *Handle (null: a new handle) and opens LowerProtocol on Lower
// BY_CHILD_CONTROLLER for it; on failure the protocol is uninstalled again.
EFI_STATUS InstallChild(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface, EFI_HANDLE Lower,
                        const EFI_GUID &LowerProtocol, EFI_HANDLE Driver);
// Closes the child's open of the lower protocol and uninstalls Protocol; when the
// uninstall is refused the open is restored and the refusal returned.
EFI_STATUS UninstallChild(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface, EFI_HANDLE Lower,
                          const EFI_GUID &LowerProtocol, EFI_HANDLE Driver);

// The controller on whose behalf Driver opened Protocol BY_DRIVER on Handle; null if none.
EFI_HANDLE OpeningController(EFI_HANDLE Handle, const EFI_GUID &Protocol, EFI_HANDLE Driver);

}  // namespace driver_kit
