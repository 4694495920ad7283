// Connecting the console devices that the console variables name.
#include "base/guards.h"
#include "base/memory.h"
#include "base/pool.h"
#include "driver_command.h"
#include "efi/global_variable.h"
#include "efi/protocol/pci_io.h"
#include "efi/protocol/pci_root_bridge_io.h"
#include "support/device_path.h"
#include "support/variable.h"

namespace {

// Connects the devices that the console variables describe. ConnectConsoleVariables walks these
// names, and ConnectVariableDevices reads one variable and cuts its multi-instance path into
// single, separately terminated copies. A USB class or WWID instance gives no location, so
// ConnectUsbInstance offers it to the USB host controllers it finds; any other instance is
// followed step by step by ConnectPathInstance. InstanceLength must measure an instance before it
// is copied, because the variable's bytes may be cut short or malformed.
const CHAR16 *const ConsoleVariables[] = {u"ConInDev", u"ConOutDev", u"ErrOutDev", u"ErrOut", u"ConIn", u"ConOut"};

constexpr UINT8 UsbClassSubType = 0x0F;
constexpr UINT8 UsbWwidSubType = 0x10;

// The length of one instance (up to and without its end node), bounded by Remaining
// bytes; 0 when the instance runs past them.
UINTN InstanceLength(const EFI_DEVICE_PATH_PROTOCOL *Instance, UINTN Remaining) {
  UINTN length = 0;
  const auto *node = reinterpret_cast<const UINT8 *>(Instance);
  for (;;) {
    // The subtraction cannot wrap: length grows only by sizes already checked against the rest.
    // The header has to fit before its length field is read.
    if (Remaining - length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return 0;
    const auto *header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(node + length);
    UINTN size = DeviceNodeLength(header);
    // A size below the header's would leave the loop stuck or misaligned. With 10 bytes left, a
    // 6-byte node and a 4-byte end node pass and give 6; a 7-byte first node leaves 3 bytes and
    // gives 0.
    if (size < sizeof(EFI_DEVICE_PATH_PROTOCOL) || size > Remaining - length) return 0;
    if (header->Type == END_DEVICE_PATH_TYPE) return length;
    length += size;
  }
}

// Connects a USB host controller behind every PCI root bridge for a USB class or WWID
// instance.
EFI_STATUS ConnectUsbInstance(EFI_DEVICE_PATH_PROTOCOL *Instance, BOOLEAN *Connected) {
  UINTN count = 0;
  EFI_HANDLE *bridges = nullptr;
  EFI_STATUS status = gBS->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiPciRootBridgeIoProtocolGuid),
                                              nullptr, &count, &bridges);
  if (EFI_ERROR(status)) return status;
  // Runs before the PCI search because connecting a bridge is what produces the PCI I/O handles. A
  // bridge that fails does not hold up the others.
  for (UINTN i = 0; i < count; ++i) gBS->ConnectController(bridges[i], nullptr, nullptr, FALSE);
  gBS->FreePool(bridges);
  EFI_HANDLE *functions = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&gEfiPciIoProtocolGuid), nullptr, &count,
                                        &functions)))
    return EFI_SUCCESS;
  for (UINTN i = 0; i < count; ++i) {
    EFI_PCI_IO_PROTOCOL *pci = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(functions[i], const_cast<EFI_GUID *>(&gEfiPciIoProtocolGuid),
                                      reinterpret_cast<VOID **>(&pci))))
      continue;
    UINT8 classCode[3] = {};
    if (EFI_ERROR(pci->Pci.Read(pci, EfiPciIoWidthUint8, 0x09, 3, classCode))) continue;
    // Bytes 9-11: programming interface (any), subclass 3 (USB), base class 0x0C.
    if (classCode[1] != 0x03 || classCode[2] != 0x0C) continue;
    // The instance goes along as the remaining path, which limits the bus driver to matching
    // children. Connected is only ever raised, so a success from an earlier instance survives.
    if (!EFI_ERROR(gBS->ConnectController(functions[i], nullptr, Instance, FALSE))) *Connected = TRUE;
  }
  gBS->FreePool(functions);
  return EFI_SUCCESS;
}

// Each round finds the deepest existing handle on the path and connects it with the nodes still
// unmatched, so that its driver can create the next handle for the following round.
BOOLEAN ConnectPathInstance(EFI_DEVICE_PATH_PROTOCOL *Instance) {
  EFI_HANDLE previous = nullptr;
  for (;;) {
    EFI_DEVICE_PATH_PROTOCOL *remaining = Instance;
    EFI_HANDLE handle = nullptr;
    if (EFI_ERROR(gBS->LocateDevicePath(const_cast<EFI_GUID *>(&gEfiDevicePathProtocolGuid), &remaining, &handle)))
      return FALSE;
    // The same handle twice means the last connect produced nothing deeper; going on would loop
    // forever.
    if (handle == previous) return FALSE;
    previous = handle;
    if (EFI_ERROR(gBS->ConnectController(handle, nullptr, remaining, FALSE))) return FALSE;
    // No nodes are left, so the handle just connected is the device itself.
    if (IsEndEntireNode(remaining) || remaining->Type == END_DEVICE_PATH_TYPE) return TRUE;
  }
}

}  // namespace

EFI_STATUS ConnectVariableDevices(const CHAR16 *Name) {
  VOID *data = nullptr;
  UINTN size = 0;
  EFI_STATUS status = ReadVariableToPool(Name, &gEfiGlobalVariableGuid, &data, &size);
  if (EFI_ERROR(status)) return status;
  PoolPtr<UINT8> bytes(static_cast<UINT8 *>(data));
  if (size == 0) return EFI_UNSUPPORTED;
  BOOLEAN connected = FALSE;
  UINTN offset = 0;
  // Every instance is bounded by the bytes the variable holds.
  while (offset < size) {
    auto *instance = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(bytes.Get() + offset);
    UINTN length = InstanceLength(instance, size - offset);
    if (length == 0) {
      // A bad first instance makes the variable unusable, while a bad later one only ends the walk
      // and keeps what has connected.
      if (offset == 0) return EFI_UNSUPPORTED;
      break;
    }
    const auto *end = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(bytes.Get() + offset + length);
    // Room for one more end node: the stored instance may close with an end-of-instance node, but
    // the copy must end as a complete path.
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> copy(
        static_cast<EFI_DEVICE_PATH_PROTOCOL *>(AllocatePool(length + sizeof(EFI_DEVICE_PATH_PROTOCOL))));
    if (!copy) return EFI_OUT_OF_RESOURCES;
    CopyMem(copy.Get(), instance, length);
    WriteEndEntireNode(reinterpret_cast<UINT8 *>(copy.Get()) + length);
    if (instance->Type == MESSAGING_DEVICE_PATH &&
        (instance->SubType == UsbClassSubType || instance->SubType == UsbWwidSubType)) {
      status = ConnectUsbInstance(copy.Get(), &connected);
      if (EFI_ERROR(status)) return status;
    } else if (ConnectPathInstance(copy.Get())) {
      connected = TRUE;
    }
    // Steps over the closing node too: 30 bytes of nodes and a 4-byte end put the next instance 34
    // bytes on.
    offset += length + DeviceNodeLength(end);
    if (end->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
  }
  return connected ? EFI_SUCCESS : EFI_NOT_FOUND;
}

BOOLEAN ConnectConsoleVariables() {
  BOOLEAN all = TRUE;
  // A failure is only remembered, so the remaining variables still get their turn.
  for (const CHAR16 *name : ConsoleVariables)
    if (EFI_ERROR(ConnectVariableDevices(name))) all = FALSE;
  return all;
}
