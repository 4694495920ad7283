// pci: lists the PCI functions of every root bridge, or dumps and decodes one function's
// configuration space.
#include "base/globals.h"
#include "base/memory.h"
#include "debug_command.h"
#include "pci/pci_class_names.h"
#include "pci/pci_config_decode.h"
#include "pci/root_bridges.h"
#include "shell/client_library.h"
#include "shell/number_text.h"

namespace {

// Works in one of two modes, chosen by the number of positional arguments. With none, ListAll
// takes each root bridge, ListBuses probes its bus ranges and ListFunction prints a line for a
// function that answers. With two or three, FindBridge picks the bridge that serves the segment
// and bus, and ShowFunction dumps the registers and, on request, decodes them. Typed numbers are
// range-checked before they are narrowed into a PciLocation.
constexpr const CHAR16 *Name = u"pci";
// -s takes the segment and -ec an extended capability number, both hexadecimal; -i asks for
// decoding.
const ArgSpec PciFlags[] = {{u"-s", ArgValue}, {u"-i", ArgSwitch}, {u"-ec", ArgValue}, {nullptr, ArgTableEnd}};

// MaxBus is 64 bits wide so that it compares directly with the bridge's descriptor ranges, which
// may go beyond one byte.
constexpr UINT64 MaxBus = 0xFF;
constexpr UINT8 MaxDevice = 0x1F;
constexpr UINT8 MaxFunction = 7;

struct PciLocation {
  UINT32 Segment;
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
};

// The 16-bit register of a function, all ones when it cannot be read (no function).
UINT16 ReadVendorId(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge, UINT64 Bus, UINT8 Device, UINT8 Function) {
  // Offset 0 holds the vendor ID, and FFFF is not a valid vendor, which lets ListBuses take it as
  // the sign of an empty slot.
  UINT16 vendor = 0xFFFF;
  if (EFI_ERROR(Bridge->Pci.Read(Bridge, EfiPciWidthUint16, PciConfigAddress(Bus, Device, Function, 0), 1, &vendor)))
    return 0xFFFF;
  return vendor;
}

// One line of the listing; the heading before the first.
VOID ListFunction(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge, const PciLocation &At, BOOLEAN *HeadingShown,
                  UINT8 *HeaderType) {
  // The flag belongs to ListAll and spans all bridges, so the heading appears once, and not at all
  // if no function is found.
  if (!*HeadingShown) {
    DebugKit::Print(DebugToken::PciListHeading);
    *HeadingShown = TRUE;
  }
  UINT8 header[16];
  // Bytes that the read does not fill stay FF, so they show as class FF and not as leftover stack
  // content.
  SetMem(header, sizeof header, 0xFF);
  Bridge->Pci.Read(Bridge, EfiPciWidthUint8, PciConfigAddress(At.Bus, At.Device, At.Function, 0), sizeof header,
                   header);
  // The class bytes run from low to high: 09 = 30, 0A = 03 and 0B = 0C give 0C0330, so the line
  // reads Serial Bus Controllers - USB. The interface is printed further down as a number.
  UINT32 classCode = static_cast<UINT32>(header[0x0B]) << 16 | static_cast<UINT32>(header[0x0A]) << 8 | header[0x09];
  PciClassNameTexts names;
  LookupPciClassNames(classCode, &names);
  DebugKit::Print(DebugToken::PciListAddress, At.Segment, static_cast<UINT32>(At.Bus), static_cast<UINT32>(At.Device),
                  static_cast<UINT32>(At.Function));
  PrintFormatAt(AtCursor, AtCursor, u"%s - %s", names.BaseClass, names.Subclass);
  // Configuration space is little-endian: bytes 34 12 print as 1234.
  DebugKit::Print(DebugToken::PciListIds, static_cast<UINT32>(header[0] | header[1] << 8),
                  static_cast<UINT32>(header[2] | header[3] << 8), static_cast<UINT32>(header[0x09]));
  *HeaderType = header[0x0E];
}

// Every bus of Min..Max (cut to 0xFF) of one bridge.
SHELL_STATUS ListBuses(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge, UINT64 Min, UINT64 Max, BOOLEAN *HeadingShown) {
  // A range of 80 to 1FF is walked as 80 to FF, and one starting above FF runs no pass. The cut
  // also keeps the cast of bus to one byte exact.
  if (Max > MaxBus) Max = MaxBus;
  for (UINT64 bus = Min; bus <= Max; ++bus) {
    for (UINT8 device = 0; device <= MaxDevice; ++device) {
      for (UINT8 function = 0; function <= MaxFunction; ++function) {
        if (ClientBreakRequested()) return SHELL_ABORTED;
        if (ReadVendorId(Bridge, bus, device, function) == 0xFFFF) {
          // A PCI device must have function 0, so its absence rules out the other seven. A gap at
          // a higher number proves nothing, since functions may be sparse.
          if (function == 0) break;
          continue;
        }
        UINT8 headerType = 0;
        ListFunction(Bridge, {Bridge->SegmentNumber, static_cast<UINT8>(bus), device, function}, HeadingShown,
                     &headerType);
        // Bit 7 of the header type marks a multi-function device. With 00 the device is done after
        // function 0; with 80 functions 1 to 7 are probed too.
        if (function == 0 && (headerType & 0x80) == 0) break;
      }
    }
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ListAll(const EFI_HANDLE *Handles, UINTN Count) {
  BOOLEAN headingShown = FALSE;
  for (UINTN i = 0; i < Count; ++i) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = nullptr;
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *descriptors = nullptr;
    // One bridge that cannot be queried ends the whole listing, whereas FindBridge passes over it.
    if (EFI_ERROR(GetRootBridgeAndRanges(Handles[i], &bridge, &descriptors))) {
      DebugKit::Print(DebugToken::RootBridgeError, Name);
      return SHELL_NOT_FOUND;
    }
    SHELL_STATUS status = SHELL_SUCCESS;
    // Without descriptors the bridge states no range, so all 256 buses are tried.
    if (descriptors == nullptr) {
      status = ListBuses(bridge, 0, MaxBus, &headingShown);
    } else {
      DescriptorWalk walk(descriptors);
      for (const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *d = walk.Next(); d != nullptr && status == SHELL_SUCCESS;
           d = walk.Next())
        if (d->ResType == ACPI_ADDRESS_SPACE_TYPE_BUS && d->AddrRangeMin <= d->AddrRangeMax)
          status = ListBuses(bridge, d->AddrRangeMin, d->AddrRangeMax, &headingShown);
    }
    if (status != SHELL_SUCCESS) return status;
  }
  return SHELL_SUCCESS;
}

// A hexadecimal argument up to Limit; Default when absent. Prints the refusal.
BOOLEAN ReadHexArgument(const CHAR16 *Text, UINT64 Default, UINT64 Limit, UINT64 *Value) {
  *Value = Default;
  // Leaves the default in place, so "pci 0 1F" means function 0.
  if (Text == nullptr) return TRUE;
  if (EFI_ERROR(TextToUint64(Text, Value, TRUE, TRUE))) {
    DebugKit::Print(DebugToken::NotHexadecimal, Name, Text);
    return FALSE;
  }
  // Limits are inclusive: device 1F passes, 20 is refused.
  if (*Value > Limit) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, Text);
    return FALSE;
  }
  return TRUE;
}

// The first bridge of the segment that has no bus ranges or one holding the bus.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *FindBridge(const EFI_HANDLE *Handles, UINTN Count, UINT32 Segment, UINT8 Bus) {
  for (UINTN i = 0; i < Count; ++i) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = nullptr;
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *descriptors = nullptr;
    // The segment has to match as well, because bus numbers repeat from one segment to the next.
    if (EFI_ERROR(GetRootBridgeAndRanges(Handles[i], &bridge, &descriptors)) || bridge->SegmentNumber != Segment)
      continue;
    if (descriptors == nullptr || DescriptorsCover(descriptors, ACPI_ADDRESS_SPACE_TYPE_BUS, Bus)) return bridge;
  }
  return nullptr;
}

SHELL_STATUS ShowFunction(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge, const PciLocation &At, BOOLEAN Decode,
                          const PcieDecodeChoice &Choice) {
  // Zeroed first, so that nothing of an earlier use can be shown as configuration data.
  UINT8 config[PciConfigHeaderSpace];
  ZeroMem(config, sizeof config);
  if (EFI_ERROR(Bridge->Pci.Read(Bridge, EfiPciWidthUint8, PciConfigAddress(At.Bus, At.Device, At.Function, 0),
                                 sizeof config, config))) {
    DebugKit::Print(DebugToken::ConfigUnreadable, Name);
    return SHELL_ACCESS_DENIED;
  }
  UINT32 bus = At.Bus, device = At.Device, function = At.Function;
  DebugKit::Print(DebugToken::PciFunctionTitle, At.Segment, bus, device, function, At.Segment, bus, device, function);
  PrintHexDump(2, 0, 0x40, config);
  PrintFormatAt(AtCursor, AtCursor, u"\r\n");
  PrintHexDump(2, 0x40, sizeof config - 0x40, config + 0x40);

  PoolPtr<UINT8> extended;
  // Zero means that no PCI Express capability was found; extended then stays empty, which skips
  // the PCIe decoding below.
  UINT8 capability = FindPcieCapability(config);
  if (capability != 0) {
    extended.Reset(static_cast<UINT8 *>(AllocateZeroPool(PciExtendedSpaceSize)));
    if (!extended) {
      DebugKit::Print(DebugToken::NoMemory, Name);
      return SHELL_OUT_OF_RESOURCES;
    }
    // The count is in 32-bit units, hence the division by 4.
    EFI_STATUS read = Bridge->Pci.Read(Bridge, EfiPciWidthUint32,
                                       PciConfigAddress(At.Bus, At.Device, At.Function, PciExtendedSpaceStart),
                                       PciExtendedSpaceSize / 4, extended.Get());
    // Neither case fails the command: the buffer is dropped, the header can still be decoded and
    // the result remains success.
    if (EFI_ERROR(read) || ClientBreakRequested()) {
      extended.Reset();
    } else {
      PrintFormatAt(AtCursor, AtCursor,
                    u"\r\n%HStart dumping PCIex extended configuration space (0x100 - 0xFFF).%N\r\n\r\n");
      PrintHexDump(2, PciExtendedSpaceStart, PciExtendedSpaceSize, extended.Get());
    }
  }
  if (Decode) {
    PrintPciHeader(config);
    PrintFormatAt(AtCursor, AtCursor, u"\r\n");
    // Choice is used just here, so -ec without -i changes nothing in the output.
    if (extended) PrintPcieDecoding(config, capability, extended.Get(), Choice);
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI PciCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, PciFlags}, args, &status)) return status;
  // A bus alone does not name a function; zero, two or three arguments are accepted.
  if (args.Count() == 1) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 3) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  const CHAR16 *const valueFlags[] = {u"-ec", u"-s"};
  // ReadHexArgument takes a null text as the default. Without this check a bare -s would quietly
  // mean segment 0.
  for (const CHAR16 *flag : valueFlags) {
    if (args.Has(flag) && args.Value(flag) == nullptr) {
      DebugKit::Print(DebugToken::MissingFlagValue, Name, flag);
      return SHELL_INVALID_PARAMETER;
    }
  }

  PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  EFI_STATUS located = LocateRootBridgeHandles(handles, &count);
  if (located == EFI_OUT_OF_RESOURCES) {
    DebugKit::Print(DebugToken::NoMemory, Name);
    return SHELL_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(located)) {
    DebugKit::Print(DebugToken::NoRootBridge, Name);
    return SHELL_NOT_FOUND;
  }
  // Comes before the flag values are read, so -s and -ec do not narrow the listing.
  if (args.Count() == 0) return ListAll(handles.Get(), count);

  UINT64 segment = 0, bus = 0, device = 0, function = 0;
  if (!ReadHexArgument(args.Value(u"-s"), 0, 0xFFFFFFFF, &segment) || !ReadHexArgument(args.At(1), 0, MaxBus, &bus) ||
      !ReadHexArgument(args.At(2), 0, MaxDevice, &device) || !ReadHexArgument(args.At(3), 0, MaxFunction, &function))
    return SHELL_INVALID_PARAMETER;
  PcieDecodeChoice choice = {FALSE, 0};
  if (const CHAR16 *only = args.Value(u"-ec")) {
    UINT64 id = 0;
    if (!ReadHexArgument(only, 0, 0xFFFF, &id)) return SHELL_INVALID_PARAMETER;
    choice = {TRUE, static_cast<UINT16>(id)};
  }
  // The limits checked above make these casts lossless.
  PciLocation at = {static_cast<UINT32>(segment), static_cast<UINT8>(bus), static_cast<UINT8>(device),
                    static_cast<UINT8>(function)};
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = FindBridge(handles.Get(), count, at.Segment, at.Bus);
  if (bridge == nullptr) {
    DebugKit::Print(DebugToken::NoBridgeForBus, Name, at.Segment, static_cast<UINT32>(at.Bus));
    return SHELL_NOT_FOUND;
  }
  return ShowFunction(bridge, at, args.Has(u"-i"), choice);
}
