// Connecting devices: along a device path, the console variables, every controller, and
// USB short forms through the USB host controllers.
#pragma once
#include "efi/protocol/device_path.h"

// Connects along Path, one handle deeper per step, asking the dispatcher for more drivers
// when a step stalls; *Handle (may be NULL) gets the deepest handle reached.
EFI_STATUS ConnectDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HANDLE *Handle);

// The console variables by index: ConIn, ConOut, ErrOut, ConInDev, ConOutDev, ErrOutDev.
enum ConsoleVariable : UINTN { kConIn = 0, kConOut, kErrOut, kConInDev, kConOutDev, kErrOutDev };
// Connects every instance of the variable; instances that fail are taken out of it.
EFI_STATUS ConnectConsoleVariable(UINTN Index);
// Makes the first instance of the variable that has the protocol the system table's
// console; TRUE when the system table changed.
BOOLEAN UpdateSystemTableConsole(const CHAR16 *Name, const EFI_GUID *Protocol, EFI_HANDLE *HandleField,
                                 VOID **InterfaceField);
EFI_STATUS ConnectAllConsoles();
EFI_STATUS ConnectEverything();
// Connects the USB host controllers with a USB class or WWID node as remaining path.
EFI_STATUS ConnectUsbShortForm(const EFI_DEVICE_PATH_PROTOCOL *UsbNode);
// Asks the DXE dispatcher for more drivers; EFI_NOT_FOUND when there is none to ask or
// the caller's task priority level is above TPL_APPLICATION.
EFI_STATUS DispatchMoreDrivers();
