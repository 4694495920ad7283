// dmem: dumps memory (by default the system table, with a summary of its pointers and
// configuration tables), or memory-mapped I/O through the root bridge.
#include "base/globals.h"
#include "base/guards.h"
#include "debug_command.h"
#include "efi/configuration_tables.h"
#include "pci/root_bridges.h"
#include "shell/number_text.h"

namespace {

constexpr const CHAR16 *Name = u"dmem";
const ArgSpec DmemFlags[] = {{u"-mmio", ArgSwitch}, {nullptr, ArgTableEnd}};
constexpr UINT64 DefaultSize = 512;

// The loop runs to the end, so a later entry with the same GUID replaces an earlier one. 0 means
// that no such table is installed.
UINT64 TableAddress(const EFI_GUID &Guid) {
  UINT64 found = 0;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i)
    if (gST->ConfigurationTable[i].VendorGuid == Guid)
      found = reinterpret_cast<UINT64>(gST->ConfigurationTable[i].VendorTable);
  return found;
}

VOID PrintSystemTableSummary() {
  UINT64 smbios = TableAddress(gEfiSmbiosTableGuid);
  UINT64 smbios3 = TableAddress(gEfiSmbios3TableGuid);
  // The SMBIOS 3 table is preferred, and the older one stands in when it is absent. A table that
  // is not installed goes in as 0.
  DebugKit::Print(DebugToken::SystemTableSummary, reinterpret_cast<UINT64>(gST), gST->Hdr.HeaderSize,
                  gST->Hdr.Revision, reinterpret_cast<UINT64>(gST->ConIn), reinterpret_cast<UINT64>(gST->ConOut),
                  reinterpret_cast<UINT64>(gST->StdErr), reinterpret_cast<UINT64>(gST->RuntimeServices),
                  reinterpret_cast<UINT64>(gST->BootServices), TableAddress(gEfiSalSystemTableGuid),
                  TableAddress(gEfiAcpi10TableGuid), TableAddress(gEfiAcpi20TableGuid), TableAddress(gEfiMpsTableGuid),
                  smbios3 != 0 ? smbios3 : smbios);
}

// Reads all Size bytes into a buffer before printing, so a failed read gives its message and no
// partial dump.
SHELL_STATUS DumpThroughRootBridge(UINT64 Address, UINT64 Size) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = nullptr;
  // Takes whichever root bridge the firmware finds first; Address plays no part in the choice.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, nullptr, reinterpret_cast<VOID **>(&bridge)))) {
    DebugKit::Print(DebugToken::NoRootBridge, Name);
    return SHELL_NOT_FOUND;
  }
  // A Size beyond UINTN gets no allocation, since it would be cut short on the way to the
  // allocator. A null buffer is an error only when there are bytes to read.
  PoolPtr<UINT8> buffer(Size <= ~static_cast<UINTN>(0) ? static_cast<UINT8 *>(AllocateZeroPool(Size)) : nullptr);
  if (!buffer && Size != 0) {
    DebugKit::Print(DebugToken::NoMemory, Name);
    return SHELL_OUT_OF_RESOURCES;
  }
  // With the 8-bit width, the count passed is a number of bytes.
  if (EFI_ERROR(bridge->Mem.Read(bridge, EfiPciWidthUint8, Address, Size, buffer.Get()))) {
    DebugKit::Print(DebugToken::RootBridgeAccess, Name);
    return SHELL_NOT_FOUND;
  }
  DebugKit::Print(DebugToken::MmioAddress, Address, static_cast<UINT32>(Size));
  PrintHexDump(2, Address, Size, buffer.Get());
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI DmemCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, DmemFlags}, args, &status)) return status;
  if (args.Count() > 2) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // These stand for arguments not given: the system table's address and 512 bytes.
  UINT64 address = reinterpret_cast<UINT64>(gST), size = DefaultSize;
  if (const CHAR16 *text = args.At(1)) {
    if (!TextIsNumber(text, TRUE) || EFI_ERROR(TextToUint64(text, &address, TRUE, FALSE))) {
      DebugKit::Print(DebugToken::InvalidArgument, Name, text);
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (const CHAR16 *text = args.At(2)) {
    if (!TextIsNumber(text, FALSE) || EFI_ERROR(TextToUint64(text, &size, FALSE, FALSE))) {
      DebugKit::Print(DebugToken::InvalidArgument, Name, text);
      return SHELL_INVALID_PARAMETER;
    }
  }
  if (args.Has(u"-mmio")) {
    status = DumpThroughRootBridge(address, size);
    if (status != SHELL_SUCCESS) return status;
  } else {
    DebugKit::Print(DebugToken::MemoryAddress, address, static_cast<UINT32>(size));
    // The address is handed over as a plain pointer, so the processor must be able to read the
    // whole range.
    PrintHexDump(2, address, size, reinterpret_cast<const VOID *>(address));
  }
  // Goes by the address, not by how it was given: typing the system table's own address brings the
  // summary too, with or without -mmio.
  if (address == reinterpret_cast<UINT64>(gST)) PrintSystemTableSummary();
  return SHELL_SUCCESS;
}
