// The dumps of single facts: USB interface, debug-support instruction set and the UEFI
// revision a driver supports.
#include "efi/protocol/debug_support.h"
#include "efi/protocol/driver_supported_efi_version.h"
#include "efi/protocol/usb_io.h"
#include "protocol_dumps.h"

// Reports one small fact per protocol: a USB interface's numbers and class codes, the processor
// type a debug-support driver serves, and the specification revision a driver declares. Each dump
// opens the protocol, formats the value and returns a pool string, or null when the protocol is
// absent. The revision is given in both forms, the other two only when verbose.
CHAR16 *DumpUsbIo(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *usb = OpenForDump<EFI_USB_IO_PROTOCOL>(Handle, gEfiUsbIoProtocolGuid);
  if (usb == nullptr) return nullptr;
  // Zeroed because the call's status is not checked: a driver that fails without writing shows
  // zeros.
  EFI_USB_INTERFACE_DESCRIPTOR interface = {};
  usb->UsbGetInterfaceDescriptor(usb, &interface);
  return DumpText()
      .String(DumpToken::UsbInterface, static_cast<UINT32>(interface.InterfaceNumber),
              static_cast<UINT32>(interface.InterfaceClass), static_cast<UINT32>(interface.InterfaceSubClass),
              static_cast<UINT32>(interface.InterfaceProtocol))
      .Take();
}

CHAR16 *DumpDebugSupport(EFI_HANDLE Handle, BOOLEAN Verbose) {
  if (!Verbose) return nullptr;
  auto *debug = OpenForDump<EFI_DEBUG_SUPPORT_PROTOCOL>(Handle, gEfiDebugSupportProtocolGuid);
  if (debug == nullptr) return nullptr;
  switch (debug->Isa) {
    case IsaIa32:
      return DumpText().String(DumpToken::DebugIsa, u"IA-32").Take();
    case IsaIpf:
      return DumpText().String(DumpToken::DebugIsa, u"IPF").Take();
    case IsaEbc:
      return DumpText().String(DumpToken::DebugIsa, u"EBC").Take();
    default: {
      // An unlisted value is first turned into hexadecimal text, since the message takes a string.
      // The owner keeps that text alive until the message has been formatted.
      PoolPtr<CHAR16> value(DumpText().Format(u"%x", static_cast<UINT32>(debug->Isa)).Take());
      if (!value) return nullptr;
      return DumpText().String(DumpToken::DebugIsaUnknown, value.Get()).Take();
    }
  }
}

CHAR16 *DumpSupportedEfiSpecVersion(EFI_HANDLE Handle, BOOLEAN Verbose) {
  auto *version = OpenForDump<EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL>(Handle,
                                                                         gEfiDriverSupportedEfiVersionProtocolGuid);
  if (version == nullptr) return nullptr;
  // The eight digits are padded with zeros, so 0x20046 prints as 0x00020046.
  return DumpText().Format(u"0x%08x", version->FirmwareVersion).Take();
}
