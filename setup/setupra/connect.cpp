/*
 * Brings up controllers by binding drivers to them, and points the system table at working
 * consoles. Most routes end in ConnectDevicePath, which goes deeper handle by handle and asks the
 * DXE dispatcher for drivers when it gets stuck. The console variables are split into instances,
 * each is connected, and those that fail are dropped from the variable. The system table is
 * updated after that, because its consoles are looked up among the handles the connecting
 * produced.
 */
#include "connect.h"

#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "device_path_instances.h"
#include "efi/dxe_services.h"
#include "efi/global_variable.h"
#include "efi/protocol/pci_io.h"
#include "efi/protocol/simple_text_input.h"
#include "efi/protocol/simple_text_output.h"
#include "performance.h"
#include "setupra_state.h"
#include "support/device_path.h"
#include "support/variable.h"

namespace {

struct ConsoleVariableRow {
  const CHAR16 *Name;
  // Used when a pruned variable is written back; they must equal those it was created with, or
  // SetVariable refuses.
  UINT32 Attributes;
};
// Rows stand in the order of the ConsoleVariable enum, which indexes them. 7 is non-volatile plus
// boot service plus runtime access (1 + 2 + 4); 6 leaves out non-volatile, as the device lists are
// rebuilt at each start.
constexpr ConsoleVariableRow kConsoleVariables[] = {
    {u"ConIn", 7}, {u"ConOut", 7}, {u"ErrOut", 7}, {u"ConInDev", 6}, {u"ConOutDev", 6}, {u"ErrOutDev", 6}};

EFI_TPL CurrentTpl() {
  // Raising is the way to read the level, since RaiseTPL returns the old one; it is restored at
  // once.
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl;
}

bool IsUsbShortFormNode(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  // Messaging nodes 15 (USB class) and 16 (USB WWID) start a path without naming the host
  // controller.
  return Node->Type == 3 && (Node->SubType == 15 || Node->SubType == 16);
}

// The first ACPI address node, or a hardware controller node directly before one.
const EFI_DEVICE_PATH_PROTOCOL *FindDisplayCut(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *previous = nullptr;
  for (const auto *node = Path; !IsEndEntireNode(node) && !IsEndInstanceNode(node); node = StepToNextNode(node)) {
    // Type 2, subtype 3 is the ACPI _ADR node that names a display output. For
    // PciRoot/Pci/Controller/_ADR the cut is at Controller, for PciRoot/Pci/_ADR at _ADR.
    if (node->Type == 2 && node->SubType == 3)
      return previous && previous->Type == 1 && previous->SubType == 5 ? previous : node;
    previous = node;
  }
  return nullptr;
}

EFI_STATUS ConnectConsoleInstance(const EFI_DEVICE_PATH_PROTOCOL *Instance) {
  if (IsUsbShortFormNode(Instance)) return ConnectUsbShortForm(Instance);
  const EFI_DEVICE_PATH_PROTOCOL *cut = FindDisplayCut(Instance);
  if (!cut) return ConnectDevicePath(Instance, nullptr);
  // Bytes before the cut: a 12-byte ACPI node and a 6-byte PCI node give 18, so 22 are allocated
  // with the end node. The output nodes are left off because their handles appear only when the
  // display driver starts.
  const UINTN head = static_cast<UINTN>(reinterpret_cast<const UINT8 *>(cut) - reinterpret_cast<const UINT8 *>(Instance));
  PoolPtr<UINT8> prefix(static_cast<UINT8 *>(AllocatePool(head + END_DEVICE_PATH_LENGTH)));
  if (!prefix) return EFI_OUT_OF_RESOURCES;
  CopyMem(prefix.Get(), Instance, head);
  WriteEndEntireNode(prefix.Get() + head);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = ConnectDevicePath(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(prefix.Get()), &handle);
  if (EFI_ERROR(status)) return status;
  // The display controller with every child it makes.
  return handle ? gBS->ConnectController(handle, nullptr, nullptr, TRUE) : EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS DispatchMoreDrivers() {
  if (!gDxeServices || CurrentTpl() != TPL_APPLICATION) return EFI_NOT_FOUND;
  auto *dxe = static_cast<DXE_SERVICES *>(gDxeServices);
  // Dispatch succeeds when it started at least one driver and gives EFI_NOT_FOUND otherwise, which
  // is what ends the loops that call this.
  return dxe->Dispatch ? dxe->Dispatch() : EFI_NOT_FOUND;
}

EFI_STATUS ConnectDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HANDLE *Handle) {
  if (!Path || !GetDevicePathSize(Path)) return EFI_INVALID_PARAMETER;
  EFI_HANDLE previous = nullptr;
  for (;;) {
    // Set back to the whole path each round, because LocateDevicePath moves it to the part beyond
    // the handle it found.
    auto *remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status = gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &handle);
    if (EFI_ERROR(status)) return status;
    // The first round can't match, as previous is still null. Later, the same handle twice means
    // no progress, and without new drivers the loop would run forever.
    if (handle == previous) {
      // No driver went one node deeper: perhaps one is not loaded yet.
      status = DispatchMoreDrivers();
      if (EFI_ERROR(status)) return status;
    }
    previous = handle;
    status = gBS->ConnectController(handle, nullptr, remaining, FALSE);
    // No driver for this handle is not yet a failure; the next round sees the same handle and
    // turns to the dispatcher.
    if (status == EFI_NOT_FOUND) status = EFI_SUCCESS;
    // Stored before the error test, so the caller learns how far the path got even when this step
    // fails.
    if (Handle) *Handle = handle;
    if (EFI_ERROR(status)) return status;
    // Stopping at an instance end too means that just the first instance of a longer path is
    // connected.
    if (IsEndEntireNode(remaining) || IsEndInstanceNode(remaining)) return EFI_SUCCESS;
  }
}

EFI_STATUS ConnectConsoleVariable(UINTN Index) {
  if (Index >= sizeof kConsoleVariables / sizeof kConsoleVariables[0]) return EFI_INVALID_PARAMETER;
  const ConsoleVariableRow &row = kConsoleVariables[Index];
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> value;
  UINTN size = 0;
  if (ReadVariableToPool(row.Name, &gEfiGlobalVariableGuid, reinterpret_cast<VOID **>(value.Receive()), &size) !=
      EFI_SUCCESS)
    return EFI_UNSUPPORTED;
  // The value comes from a variable, so its node lengths are checked against its size before
  // anything walks it.
  if (!CheckDevicePathLengths(value.Get(), size)) return EFI_UNSUPPORTED;
  bool any = false, pruned = false;
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> kept;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = value.Get(); cursor;) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(GetNextDevicePathInstance(&cursor, nullptr));
    if (!instance) return EFI_UNSUPPORTED;
    if (EFI_ERROR(ConnectConsoleInstance(instance.Get()))) {
      pruned = true;
      continue;
    }
    any = true;
    // Joining copies the old list, which Reset then frees. With three instances of which the
    // second fails, the first and third are kept and written back.
    EFI_DEVICE_PATH_PROTOCOL *joined = AppendDevicePathInstance(kept.Get(), instance.Get());
    if (!joined) return EFI_OUT_OF_RESOURCES;
    kept.Reset(joined);
  }
  if (pruned) {
    const UINTN keptSize = kept ? GetDevicePathSize(kept.Get()) : 0;
    // When nothing was kept, size 0 and attributes 0 delete the variable.
    gRT->SetVariable(row.Name, &gEfiGlobalVariableGuid, keptSize ? row.Attributes : 0, keptSize, kept.Get());
  }
  return any ? EFI_SUCCESS : EFI_NOT_FOUND;
}

BOOLEAN UpdateSystemTableConsole(const CHAR16 *Name, const EFI_GUID *Protocol, EFI_HANDLE *HandleField,
                                 VOID **InterfaceField) {
  if (*HandleField) {
    VOID *held = nullptr;
    // A console whose handle still carries the very interface in the table stays, even if the
    // variable now lists another one first.
    if (gBS->HandleProtocol(*HandleField, Protocol, &held) == EFI_SUCCESS && held == *InterfaceField) return FALSE;
  }
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> value;
  UINTN size = 0;
  if (ReadVariableToPool(Name, &gEfiGlobalVariableGuid, reinterpret_cast<VOID **>(value.Receive()), &size) !=
          EFI_SUCCESS ||
      !CheckDevicePathLengths(value.Get(), size))
    return FALSE;
  for (const EFI_DEVICE_PATH_PROTOCOL *cursor = value.Get(); cursor;) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> instance(GetNextDevicePathInstance(&cursor, nullptr));
    if (!instance) return FALSE;
    auto *remaining = instance.Get();
    EFI_HANDLE handle = nullptr;
    if (EFI_ERROR(gBS->LocateDevicePath(Protocol, &remaining, &handle))) continue;
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, Protocol, &interface))) continue;
    if (CompareMem(Protocol, &gEfiSimpleTextOutProtocolGuid, sizeof(EFI_GUID)) == 0) {
      auto *out = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *>(interface);
      // Mode -1 means that no text mode was set yet, so the output gets mode 0 before it is put in
      // the table.
      if (out->Mode && out->Mode->Mode == -1) out->SetMode(out, 0);
    }
    *HandleField = handle;
    *InterfaceField = interface;
    return TRUE;
  }
  return FALSE;
}

EFI_STATUS ConnectAllConsoles() {
  struct Step {
    UINTN Index;
    const CHAR8 *Token;
  };
  constexpr Step kSteps[] = {{kConOut, "ConOutReady"}, {kConIn, "ConInReady"}, {kErrOut, "ErrOutReady"}};
  UINTN failed = 0;
  for (const Step &step : kSteps) {
    PerfStart(nullptr, step.Token, "BDS", 0, 0);
    if (EFI_ERROR(ConnectConsoleVariable(step.Index))) ++failed;
    PerfEnd(nullptr, step.Token, "BDS", 0);
  }
  bool changed = false;
  // The |= form runs all three updates; a short-circuit || would skip the rest after the first
  // change.
  changed |= UpdateSystemTableConsole(u"ConIn", &gEfiSimpleTextInProtocolGuid, &gST->ConsoleInHandle,
                                      reinterpret_cast<VOID **>(&gST->ConIn));
  changed |= UpdateSystemTableConsole(u"ConOut", &gEfiSimpleTextOutProtocolGuid, &gST->ConsoleOutHandle,
                                      reinterpret_cast<VOID **>(&gST->ConOut));
  changed |= UpdateSystemTableConsole(u"ErrOut", &gEfiSimpleTextOutProtocolGuid, &gST->StandardErrorHandle,
                                      reinterpret_cast<VOID **>(&gST->StdErr));
  // The header's CRC32 covers the console fields changed above.
  if (changed) UpdateSystemTableCrc();
  // One working console is enough. The 3 is the number of kSteps rows and must follow it.
  return failed == 3 ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS ConnectEverything() {
  ConnectAllConsoles();
  // New drivers may create handles or fit old ones, so each round takes a fresh handle list, until
  // the dispatcher starts nothing more.
  do {
    UINTN count = 0;
    PoolPtr<EFI_HANDLE> handles;
    if (gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, handles.Receive()) == EFI_SUCCESS)
      for (UINTN i = 0; i < count; ++i) gBS->ConnectController(handles[i], nullptr, nullptr, TRUE);
  } while (DispatchMoreDrivers() == EFI_SUCCESS);
  // Repeated because consoles that failed at first may have their controllers now.
  return ConnectAllConsoles();
}

EFI_STATUS ConnectUsbShortForm(const EFI_DEVICE_PATH_PROTOCOL *UsbNode) {
  if (!UsbNode || !IsUsbShortFormNode(UsbNode)) return EFI_INVALID_PARAMETER;
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiPciIoProtocolGuid, nullptr, &count, handles.Receive())))
    return EFI_NOT_FOUND;
  bool any = false;
  for (UINTN i = 0; i < count; ++i) {
    VOID *interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[i], &gEfiPciIoProtocolGuid, &interface))) continue;
    auto *pci = static_cast<EFI_PCI_IO_PROTOCOL *>(interface);
    UINT8 classCode[3] = {};
    // Offset 9 of PCI configuration space holds interface, subclass and base class, in that order.
    // 0x0C with 0x03 is a USB controller; the interface byte isn't tested, so every USB generation
    // passes.
    if (EFI_ERROR(pci->Pci.Read(pci, EfiPciIoWidthUint8, 9, 3, classCode))) continue;
    if (classCode[2] != 0x0C || classCode[1] != 0x03) continue;
    if (!EFI_ERROR(gBS->ConnectController(handles[i], nullptr, const_cast<EFI_DEVICE_PATH_PROTOCOL *>(UsbNode), FALSE)))
      any = true;
  }
  return any ? EFI_SUCCESS : EFI_NOT_FOUND;
}
