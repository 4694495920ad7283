// Test console driver: started on the bus driver's serial controller it creates a
// terminal child, Uart(115200,8,N,1), with Simple Text Output on it (a detached terminal:
// text is accepted and dropped, the mode and cursor are kept). Names in both versions,
// diagnostics and configuration in version 1 only, and an Unload routine that stops every
// controller it runs and removes the driver's protocols.
#include "base/container_of.h"
#include "base/globals.h"
#include "base/pool.h"
#include "efi/protocol/component_name.h"
#include "efi/protocol/component_name2.h"
#include "efi/protocol/driver_binding.h"
#include "efi/protocol/driver_configuration.h"
#include "efi/protocol/driver_diagnostics.h"
#include "efi/protocol/loaded_image.h"
#include "efi/protocol/simple_text_output.h"
#include "test_driver.h"

namespace {

// Runs a serial port through the UEFI driver model and hangs one text-output child from it. The
// entry point fills Binding and publishes it on the image handle, after which the firmware calls
// Supported, Start and Stop. Start leaves a Terminal record on the controller under PrivateGuid;
// Stop and the name, diagnostics and configuration calls find it again through TerminalOf, so that
// record is what marks a controller as managed. The child has to be stopped before its port, and
// Unload withdraws the driver's protocols once no handle carries a record.
EFI_GUID PciDeviceGuid = TEST_PCI_DEVICE_PROTOCOL_GUID;
EFI_GUID DevicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID TextOutGuid = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID;
EFI_GUID BindingGuid = EFI_DRIVER_BINDING_PROTOCOL_GUID;
EFI_GUID NameGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;
EFI_GUID Name2Guid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
EFI_GUID DiagGuid = EFI_DRIVER_DIAGNOSTICS_PROTOCOL_GUID;
EFI_GUID ConfigGuid = EFI_DRIVER_CONFIGURATION_PROTOCOL_GUID;
EFI_GUID LoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
// The driver's record on each serial controller it runs.
EFI_GUID PrivateGuid = EFI_GUID_INIT(0x3b1c6f20, 0x8d4a, 0x4e61, 0x9a, 0x52, 0x17, 0x6e, 0x2f, 0x41, 0xc3, 0x01);

// Index 0 is English and index 1 French, the order TestLanguageIndex answers in; the other name
// tables below follow it too.
const CHAR16 *const DriverNames[2] = {u"Test Serial Console Driver", u"Pilote de console série de test"};
const CHAR16 *const PortNames[2] = {u"Test Serial Port", u"Port série de test"};
const CHAR16 *const TerminalNames[2] = {u"Test Serial Terminal", u"Terminal série de test"};

// One pool block per started port, serving both as the driver's record and as storage for the
// child's protocol. TextOut.Mode points at Mode in the same block, so the block must stay where it
// is, and allocated, while the child is installed.
struct Terminal {
  // Null while there is no terminal child: before it is installed, when its install failed, and
  // after Stop removed it.
  EFI_HANDLE Handle;
  // Pool memory owned by this record. It outlives the child and is freed when the port itself is
  // stopped.
  EFI_DEVICE_PATH_PROTOCOL *Path;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut;
  SIMPLE_TEXT_OUTPUT_MODE Mode;
};

// Filled by the entry point. TerminalOf takes its agent handle from here, so lookups depend on
// that having run.
EFI_DRIVER_BINDING_PROTOCOL Binding;

// Homes the cursor and leaves attribute and cursor visibility as they were. SetMode and
// ClearScreen both end here.
EFI_STATUS EFIAPI TextReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  This->Mode->CursorColumn = 0;
  This->Mode->CursorRow = 0;
  return EFI_SUCCESS;
}
// Drops the text but moves the cursor as an 80 by 25 screen without wrapping or scrolling would.
// From column 0, row 0, "AB\r\n" ends at column 0, row 1, while 100 plain characters end at column
// 79, row 0.
EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String) {
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  for (; *String != 0; ++String) {
    // Carriage return and line feed act independently, so "ab\ncd" from the origin ends at column
    // 4, row 1. Other control characters, such as a tab, count as one column.
    if (*String == u'\r')
      This->Mode->CursorColumn = 0;
    else if (*String == u'\n')
      This->Mode->CursorRow = This->Mode->CursorRow < 24 ? This->Mode->CursorRow + 1 : 24;
    else if (This->Mode->CursorColumn < 79)
      ++This->Mode->CursorColumn;
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *String) {
  return String == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}
// Mode 0 is the one mode, in step with the MaxMode of 1 that Start sets and with the limits in
// OutputString and SetCursorPosition; change them together.
EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Mode, UINTN *Columns, UINTN *Rows) {
  if (Columns == nullptr || Rows == nullptr) return EFI_INVALID_PARAMETER;
  if (Mode != 0) return EFI_UNSUPPORTED;
  *Columns = 80;
  *Rows = 25;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode) {
  if (Mode != 0) return EFI_UNSUPPORTED;
  return TextReset(This, FALSE);
}
EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  // Colours take seven bits: foreground in the low four, background in the next three. 0x1F is
  // accepted, 0x80 is refused, and the limit also keeps the cast to INT32 lossless.
  if (Attribute > 0x7F) return EFI_UNSUPPORTED;
  This->Mode->Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) { return TextReset(This, FALSE); }
EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  // The last valid position is column 79, row 24. A refused position leaves the cursor where it
  // was.
  if (Column >= 80 || Row >= 25) return EFI_UNSUPPORTED;
  This->Mode->CursorColumn = static_cast<INT32>(Column);
  This->Mode->CursorRow = static_cast<INT32>(Row);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  This->Mode->CursorVisible = Visible;
  return EFI_SUCCESS;
}

// Finds the record Start installed, or null when this driver does not run Controller. A
// GET_PROTOCOL open leaves no claim that has to be closed, so callers just use the pointer.
Terminal *TerminalOf(EFI_HANDLE Controller) {
  Terminal *terminal = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &PrivateGuid, reinterpret_cast<VOID **>(&terminal),
                                  Binding.DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return terminal;
}

// Probes by opening the device BY_DRIVER, which also fails when this or another driver already
// holds it; that status goes back unchanged.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  TEST_PCI_DEVICE_PROTOCOL *device = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &PciDeviceGuid, reinterpret_cast<VOID **>(&device),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  BOOLEAN serial = device->BaseClass == TestClassCommunication;
  // The probe must be closed again, or the same open in Start would find the device already taken.
  // The class is read beforehand, while the interface is still held.
  gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
  return serial ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Claims the device, installs the record, then creates the child and links it to the port.
// Failures up to the record are undone in full; a failure of the child alone still counts as a
// successful start.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *device = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(Controller, &PciDeviceGuid, &device, This->DriverBindingHandle, Controller,
                                        EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  auto *terminal = static_cast<Terminal *>(AllocateZeroPool(sizeof(Terminal)));
  // After the reserved zero come 115200 baud, 8 data bits, parity 1 (none) and stop bits 1 (one),
  // which reads as Uart(115200,8,N,1).
  UART_DEVICE_PATH uart{{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}}, 0, 115200, 8, 1, 1};
  if (terminal != nullptr) terminal->Path = TestChildPath(Controller, &uart.Header);
  EFI_HANDLE controller = Controller;
  // Three failures share this exit: no record, no path, or no install of the record. The BY_DRIVER
  // claim is given back so that a later Start can take the port.
  if (terminal == nullptr || terminal->Path == nullptr ||
      EFI_ERROR(gBS->InstallProtocolInterface(&controller, &PrivateGuid, EFI_NATIVE_INTERFACE, terminal))) {
    if (terminal != nullptr) FreePool(terminal->Path);
    FreePool(terminal);
    gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
    return EFI_OUT_OF_RESOURCES;
  }
  // One mode, mode 0 current, light grey, cursor at the origin and visible. Mode and TextOut are
  // complete before the install below, because other code can find and call the protocol from that
  // moment.
  terminal->Mode = {1, 0, EFI_LIGHTGRAY, 0, 0, TRUE};
  terminal->TextOut = {TextReset,    OutputString, TestString,        QueryMode,    SetMode,
                       SetAttribute, ClearScreen,  SetCursorPosition, EnableCursor, &terminal->Mode};
  // Handle is still null from the zeroed allocation, which makes this call create a new handle for
  // the child.
  status = gBS->InstallMultipleProtocolInterfaces(&terminal->Handle, &DevicePathGuid, terminal->Path, &TextOutGuid,
                                                  &terminal->TextOut, nullptr);
  if (EFI_ERROR(status)) {
    // A null Handle lets Stop release the port without waiting for a child. Path stays with the
    // record and is freed there.
    terminal->Handle = nullptr;
    return EFI_SUCCESS;  // the port stays started, without a terminal
  }
  // Records the terminal as a child of the port. DisconnectController gathers children from these
  // opens, so without it Stop would not be handed the terminal.
  gBS->OpenProtocol(Controller, &PciDeviceGuid, &device, This->DriverBindingHandle, terminal->Handle,
                    EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  return EFI_SUCCESS;
}

// DisconnectController calls this in two rounds for a port with a terminal: first with the child
// in Children, then with NumberOfChildren 0 to release the port itself.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                       EFI_HANDLE *Children) {
  Terminal *terminal = TerminalOf(Controller);
  if (terminal == nullptr) return EFI_DEVICE_ERROR;
  if (NumberOfChildren == 0) {
    // The record holds the child's live protocol and mode, so it cannot be freed while the child
    // exists.
    if (terminal->Handle != nullptr) return EFI_DEVICE_ERROR;
    // The record leaves the handle before its memory is freed, so TerminalOf cannot return a
    // dangling pointer. The claim on the device is closed last.
    gBS->UninstallProtocolInterface(Controller, &PrivateGuid, terminal);
    FreePool(terminal->Path);
    FreePool(terminal);
    gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, Controller);
    return EFI_SUCCESS;
  }
  for (UINTN n = 0; n < NumberOfChildren; ++n) {
    // Handles that are not this port's terminal are passed over. A repeated handle is too, since
    // Handle is null after the first removal.
    if (Children[n] != terminal->Handle || terminal->Handle == nullptr) continue;
    // The child's open on the parent is dropped before its protocols go. If they cannot be
    // removed, the same open is made again so the child stays linked and a later Stop can retry.
    gBS->CloseProtocol(Controller, &PciDeviceGuid, This->DriverBindingHandle, terminal->Handle);
    if (EFI_ERROR(gBS->UninstallMultipleProtocolInterfaces(terminal->Handle, &DevicePathGuid, terminal->Path,
                                                           &TextOutGuid, &terminal->TextOut, nullptr))) {
      VOID *device = nullptr;
      gBS->OpenProtocol(Controller, &PciDeviceGuid, &device, This->DriverBindingHandle, terminal->Handle,
                        EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      return EFI_DEVICE_ERROR;
    }
    terminal->Handle = nullptr;
  }
  return EFI_SUCCESS;
}

// Separates a missing controller (EFI_INVALID_PARAMETER) from one this driver does not run, or a
// foreign child (EFI_UNSUPPORTED). IsTerminal is written on success and is true when a child was
// named.
EFI_STATUS CheckManaged(EFI_HANDLE Controller, EFI_HANDLE Child, BOOLEAN *IsTerminal) {
  if (Controller == nullptr) return EFI_INVALID_PARAMETER;
  Terminal *terminal = TerminalOf(Controller);
  if (terminal == nullptr) return EFI_UNSUPPORTED;
  if (Child != nullptr && Child != terminal->Handle) return EFI_UNSUPPORTED;
  *IsTerminal = Child != nullptr;
  return EFI_SUCCESS;
}

// Name lookup behind the Names template. Null makes ControllerName answer EFI_UNSUPPORTED.
const CHAR16 *const *PortTexts(EFI_HANDLE Controller, EFI_HANDLE Child) {
  BOOLEAN isTerminal = FALSE;
  if (EFI_ERROR(CheckManaged(Controller, Child, &isTerminal))) return nullptr;
  return isTerminal ? TerminalNames : PortNames;
}
using Names = TestComponentNames<DriverNames, PortTexts>;

EFI_STATUS EFIAPI RunDiagnostics(EFI_DRIVER_DIAGNOSTICS_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                 EFI_DRIVER_DIAGNOSTIC_TYPE Type, const CHAR8 *Language, EFI_GUID **ErrorType,
                                 UINTN *Size, CHAR16 **Buffer) {
  BOOLEAN isTerminal = FALSE;
  EFI_STATUS status = CheckManaged(Controller, Child, &isTerminal);
  if (EFI_ERROR(status)) return status;
  // Port and terminal get the same result. TRUE selects the three-letter language codes, and FALSE
  // lets the manufacturing test pass.
  return TestRunDiagnostics(Type, Language, TRUE, FALSE, ErrorType, Size, Buffer);
}

EFI_STATUS EFIAPI SetOptions(EFI_DRIVER_CONFIGURATION_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                             const CHAR8 *Language, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  BOOLEAN isTerminal = FALSE;
  // A null Controller addresses the driver as a whole, so there is nothing to check and Child is
  // ignored. OptionsValid and ForceDefaults refuse null through CheckManaged.
  if (Controller != nullptr) {
    EFI_STATUS status = CheckManaged(Controller, Child, &isTerminal);
    if (EFI_ERROR(status)) return status;
  }
  return TestSetOptions(Language, TRUE, Action);
}
// No options are stored, so being managed is the whole test.
EFI_STATUS EFIAPI OptionsValid(EFI_DRIVER_CONFIGURATION_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child) {
  BOOLEAN isTerminal = FALSE;
  return CheckManaged(Controller, Child, &isTerminal);
}
EFI_STATUS EFIAPI ForceDefaults(EFI_DRIVER_CONFIGURATION_PROTOCOL *, EFI_HANDLE Controller, EFI_HANDLE Child,
                                UINT32 Type, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  BOOLEAN isTerminal = FALSE;
  EFI_STATUS status = CheckManaged(Controller, Child, &isTerminal);
  if (EFI_ERROR(status)) return status;
  return TestForceDefaults(Type, Action);
}

// The language list has to match the TRUE that the callbacks pass for Iso639. The const_cast fits
// the protocol's non-const field; the literal must not be written through it.
EFI_DRIVER_DIAGNOSTICS_PROTOCOL Diag = {RunDiagnostics, const_cast<CHAR8 *>(TestIsoLanguages)};
EFI_DRIVER_CONFIGURATION_PROTOCOL Config = {SetOptions, OptionsValid, ForceDefaults,
                                            const_cast<CHAR8 *>(TestIsoLanguages)};

// Tries to disconnect this driver from the handles in the system, then judges by what is left.
// Individual results are ignored, because a surviving PrivateGuid record shows that a port is
// still running on this code.
EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  if (!EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) {
    // ImageHandle limits the disconnect to this driver; it works as the driver handle because
    // Binding is installed on the image handle.
    for (UINTN i = 0; i < count; ++i) gBS->DisconnectController(handles[i], ImageHandle, nullptr);
    gBS->FreePool(handles);
  }
  // A controller it could not stop keeps the driver loaded.
  if (!EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &PrivateGuid, nullptr, &count, &handles))) {
    gBS->FreePool(handles);
    return EFI_DEVICE_ERROR;
  }
  // This list must mirror the one installed by the entry point. If one interface cannot be
  // removed, the call puts the others back and the error keeps the image loaded.
  return gBS->UninstallMultipleProtocolInterfaces(ImageHandle, &BindingGuid, &Binding, &NameGuid, &Names::V1,
                                                  &Name2Guid, &Names::V2, &DiagGuid, &Diag, &ConfigGuid, &Config,
                                                  nullptr);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI TestConsoleDriverMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *) {
  EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &LoadedImageGuid, reinterpret_cast<VOID **>(&image));
  if (EFI_ERROR(status)) return status;
  // Registering the routine is what lets the firmware unload this image while its driver is
  // resident.
  image->Unload = Unload;
  Binding = {Supported, Start, Stop, 0x21, ImageHandle, ImageHandle};
  // The install call takes the address of a handle; a non-null value adds the protocols to that
  // handle instead of making a new one.
  EFI_HANDLE handle = ImageHandle;
  return gBS->InstallMultipleProtocolInterfaces(&handle, &BindingGuid, &Binding, &NameGuid, &Names::V1, &Name2Guid,
                                                &Names::V2, &DiagGuid, &Diag, &ConfigGuid, &Config, nullptr);
}
