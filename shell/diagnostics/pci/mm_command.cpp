// mm: reads or writes one value of 1, 2, 4 or 8 bytes in memory, memory-mapped I/O, I/O
// ports or PCI configuration space, once or address after address.
#include "base/globals.h"
#include "base/guards.h"
#include "base/memory.h"
#include "debug_command.h"
#include "efi/protocol/cpu_io2.h"
#include "pci/root_bridges.h"
#include "shell/client_library.h"
#include "shell/number_text.h"

namespace {

constexpr const CHAR16 *Name = u"mm";
const ArgSpec MmFlags[] = {{u"-mmio", ArgSwitch}, {u"-mem", ArgSwitch}, {u"-io", ArgSwitch},
                           {u"-pci", ArgSwitch},  {u"-pcie", ArgSwitch}, {u"-n", ArgSwitch},
                           {u"-w", ArgValue},     {nullptr, ArgTableEnd}};

enum class MmMode { Memory, Mmio, Io, Pci, Pcie };
struct ModeRow {
  const CHAR16 *Flag;
  MmMode Mode;
  const CHAR16 *Label;
};
// The first row is the default when no mode flag is given, so memory must stay there. The labels
// are print formats in which %H and %N turn highlighting on and off.
constexpr ModeRow Modes[] = {{u"-mem", MmMode::Memory, u"%HMEM%N"},
                             {u"-mmio", MmMode::Mmio, u"%HMMIO%N"},
                             {u"-io", MmMode::Io, u"%HIO%N"},
                             {u"-pci", MmMode::Pci, u"%HPCI%N"},
                             {u"-pcie", MmMode::Pcie, u"%HPCIE%N"}};
constexpr UINT64 IoSpaceEnd = 0x10000;

// Set up once by MmCommandMain, then only read. MmAccess uses Bridge unchecked in the PCI modes,
// so ChooseBridge must have succeeded before.
struct MmTarget {
  MmMode Mode;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Bridge;  // may be null but for the PCI modes
  EFI_CPU_IO2_PROTOCOL *CpuIo;              // may be null
  UINTN Width;                              // bytes
};

// The protocols number their widths by the power of two: 1, 2, 4 and 8 bytes give 0, 1, 2 and 3.
// One function serves both enums because they agree on these values.
UINT32 WidthCode(UINTN Width) { return Width == 1 ? 0 : Width == 2 ? 1 : Width == 4 ? 2 : 3; }
// 8 is set apart because shifting a 64-bit value by 64 is undefined. A Width of 2 gives 0xFFFF.
UINT64 WidthMask(UINTN Width) { return Width == 8 ? ~0ULL : (1ULL << (8 * Width)) - 1; }

// The packed forms of -pci (0xSSBBDDFFRR) and -pcie (0xSSBBDDFFRRR).
struct PciParts {
  UINT64 Segment, Bus, Device, Function, Register;
};
// With -pci, 0x00021F0310 gives segment 0, bus 2, device 0x1F, function 3 and register 0x10. The
// -pcie register has 12 bits, so the fields above it sit four bits higher. The segment is not
// masked: extra leading digits stay in it and take part in the bridge match.
PciParts SplitPciAddress(MmMode Mode, UINT64 Address) {
  if (Mode == MmMode::Pcie)
    return {Address >> 36, (Address >> 28) & 0xFF, (Address >> 20) & 0xFF, (Address >> 12) & 0xFF, Address & 0xFFF};
  return {Address >> 32, (Address >> 24) & 0xFF, (Address >> 16) & 0xFF, (Address >> 8) & 0xFF, Address & 0xFF};
}

// The processor's own access of Width bytes, for MMIO when no protocol served it.
VOID DirectAccess(UINT64 Address, UINTN Width, BOOLEAN Write, UINT64 *Value) {
  // volatile keeps the compiler from dropping or merging an access, and each case uses a type of
  // exactly the width asked for, which device registers can depend on.
  switch (Width) {
    case 1:
      if (Write) *reinterpret_cast<volatile UINT8 *>(Address) = static_cast<UINT8>(*Value);
      else *Value = *reinterpret_cast<volatile UINT8 *>(Address);
      break;
    case 2:
      if (Write) *reinterpret_cast<volatile UINT16 *>(Address) = static_cast<UINT16>(*Value);
      else *Value = *reinterpret_cast<volatile UINT16 *>(Address);
      break;
    case 4:
      if (Write) *reinterpret_cast<volatile UINT32 *>(Address) = static_cast<UINT32>(*Value);
      else *Value = *reinterpret_cast<volatile UINT32 *>(Address);
      break;
    default:
      if (Write) *reinterpret_cast<volatile UINT64 *>(Address) = *Value;
      else *Value = *reinterpret_cast<volatile UINT64 *>(Address);
      break;
  }
}

// Reads or writes *Value (zeroed before a read, so a failed access never shows what an
// earlier one left).
VOID MmAccess(const MmTarget &T, BOOLEAN Write, UINT64 Address, UINT64 *Value) {
  if (!Write) *Value = 0;
  auto bridgeWidth = static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(WidthCode(T.Width));
  auto cpuWidth = static_cast<EFI_CPU_IO_PROTOCOL_WIDTH>(WidthCode(T.Width));
  switch (T.Mode) {
    case MmMode::Memory:
      // UEFI processors run little-endian, so Width bytes at Value are its low part; after a read
      // the rest is still zero.
      if (Write) CopyMem(reinterpret_cast<VOID *>(Address), Value, T.Width);
      else CopyMem(Value, reinterpret_cast<const VOID *>(Address), T.Width);
      return;
    case MmMode::Mmio: {
      // Three ways are tried in turn: the root bridge, the CPU I/O protocol, then the processor
      // itself. A call that fails passes the same access on to the next, and the caller is not
      // told which one served it.
      if (T.Bridge != nullptr) {
        auto &access = Write ? T.Bridge->Mem.Write : T.Bridge->Mem.Read;
        if (!EFI_ERROR(access(T.Bridge, bridgeWidth, Address, 1, Value))) return;
      }
      if (T.CpuIo != nullptr) {
        auto &cpu = Write ? T.CpuIo->Mem.Write : T.CpuIo->Mem.Read;
        if (!EFI_ERROR(cpu(T.CpuIo, cpuWidth, Address, 1, Value))) return;
      }
      if (!Write) *Value = 0;
      DirectAccess(Address, T.Width, Write, Value);
      return;
    }
    case MmMode::Io: {
      if (T.Bridge != nullptr) {
        auto &access = Write ? T.Bridge->Io.Write : T.Bridge->Io.Read;
        if (!EFI_ERROR(access(T.Bridge, bridgeWidth, Address, 1, Value))) return;
      }
      if (T.CpuIo != nullptr) {
        auto &cpu = Write ? T.CpuIo->Io.Write : T.CpuIo->Io.Read;
        if (!EFI_ERROR(cpu(T.CpuIo, cpuWidth, Address, 1, Value))) return;
      }
      // No port instructions on this processor: a read gives 0, a write does nothing.
      if (!Write) *Value = 0;
      return;
    }
    case MmMode::Pci:
    case MmMode::Pcie: {
      PciParts parts = SplitPciAddress(T.Mode, Address);
      UINT64 config = PciConfigAddress(parts.Bus, parts.Device, parts.Function, parts.Register);
      auto &access = Write ? T.Bridge->Pci.Write : T.Bridge->Pci.Read;
      // Configuration space has no second way in here, so a failed read just gives 0.
      if (EFI_ERROR(access(T.Bridge, bridgeWidth, config, 1, Value)) && !Write) *Value = 0;
      return;
    }
  }
}

// The root bridge for the mode and address (null for memory, or when none fits).
SHELL_STATUS ChooseBridge(MmMode Mode, UINT64 Address, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL **Bridge) {
  *Bridge = nullptr;
  if (Mode == MmMode::Memory) return SHELL_SUCCESS;
  BOOLEAN pci = Mode == MmMode::Pci || Mode == MmMode::Pcie;
  PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  EFI_STATUS located = LocateRootBridgeHandles(handles, &count);
  if (EFI_ERROR(located)) {
    // MMIO and I/O can do without a bridge, as MmAccess has other ways for them; the PCI modes
    // cannot. For the same reason an MMIO or I/O address that no bridge covers still ends in
    // success.
    if (!pci) return SHELL_SUCCESS;
    if (located == EFI_OUT_OF_RESOURCES) {
      DebugKit::Print(DebugToken::NoMemory, Name);
      return SHELL_OUT_OF_RESOURCES;
    }
    DebugKit::Print(DebugToken::NoRootBridge, Name);
    return SHELL_NOT_FOUND;
  }
  PciParts parts = SplitPciAddress(Mode, Address);
  // The first bridge that fits is taken. One whose protocol or ranges cannot be had is skipped, so
  // it does not stand in the way of a later one.
  for (UINTN i = 0; i < count && *Bridge == nullptr; ++i) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *bridge = nullptr;
    const EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR *descriptors = nullptr;
    if (EFI_ERROR(GetRootBridgeAndRanges(handles.Get()[i], &bridge, &descriptors))) continue;
    BOOLEAN fits = FALSE;
    // Both must match, since the same bus number can occur in more than one segment.
    if (pci) fits = bridge->SegmentNumber == parts.Segment &&
                    DescriptorsCover(descriptors, ACPI_ADDRESS_SPACE_TYPE_BUS, parts.Bus);
    else if (Mode == MmMode::Io) fits = DescriptorsCover(descriptors, ACPI_ADDRESS_SPACE_TYPE_IO, Address);
    else fits = DescriptorsCover(descriptors, ACPI_ADDRESS_SPACE_TYPE_MEM, Address);
    if (fits) *Bridge = bridge;
  }
  if (pci && *Bridge == nullptr) {
    DebugKit::Print(DebugToken::NotPciAddress, Name, Address);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

VOID PrintAddressAndValue(const ModeRow &Row, UINT64 Address, UINTN Width, UINT64 Value) {
  PrintFormatAt(AtCursor, AtCursor, Row.Label);
  DebugKit::Print(DebugToken::MmAddress, Address);
  DebugKit::Print(DebugToken::MmValue, Width * 2, Value & WidthMask(Width));
}

// Address after address until the user leaves: blank steps on, "q", "Q" or "." leaves, a
// hexadecimal value is written.
SHELL_STATUS Interact(const MmTarget &Target, const ModeRow &Row, UINT64 Address) {
  for (;;) {
    // The first test keeps the subtraction from wrapping. With a Width of 4, the step after 0xFFFC
    // is 0x10000 and ends the run; reaching the end by stepping is no error, hence the success
    // status.
    if (Target.Mode == MmMode::Io && (Address >= IoSpaceEnd || IoSpaceEnd - Address < Target.Width)) {
      DebugKit::Print(DebugToken::IoPastRange, Name);
      return SHELL_SUCCESS;
    }
    UINT64 value = 0;
    // Each address is read before the prompt, even when the user only means to write it, so a
    // device register that reacts to reads will do so.
    MmAccess(Target, FALSE, Address, &value);
    PrintAddressAndValue(Row, Address, Target.Width, value);
    BOOLEAN leave = FALSE;
    // Bad input asks again at the same address without another read; the other answers leave this
    // loop.
    for (;;) {
      PrintFormatAt(AtCursor, AtCursor, u" > ");
      VOID *typed = nullptr;
      EFI_STATUS asked = AskUser(AskFreeText, nullptr, &typed);
      // Takes over the buffer before the status is looked at, so it is freed on the error return
      // too.
      PoolPtr<CHAR16> answer(static_cast<CHAR16 *>(typed));
      if (EFI_ERROR(asked)) return CommandStatusOf(asked);
      const CHAR16 *text = answer ? answer.Get() : u"";
      while (*text == u' ') ++text;
      if (*text == 0) break;
      if ((text[0] == u'q' || text[0] == u'Q' || text[0] == u'.') && text[1] == 0) {
        leave = TRUE;
        break;
      }
      UINT64 typedValue = 0;
      // With a Width of 1, 1FF is above 0xFF and is refused rather than cut down to FF.
      if (EFI_ERROR(TextToUint64(text, &typedValue, TRUE, TRUE)) || typedValue > WidthMask(Target.Width)) {
        DebugKit::Print(DebugToken::BadInput, Name);
        continue;
      }
      MmAccess(Target, TRUE, Address, &typedValue);
      break;
    }
    Address += Target.Width;
    PrintFormatAt(AtCursor, AtCursor, u"\r\n");
    if (leave) return SHELL_SUCCESS;
  }
}

}  // namespace

SHELL_STATUS EFIAPI MmCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name, MmFlags}, args, &status)) return status;
  if (args.Count() == 0) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 2) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // Value gives null both without -w and for a -w with nothing after it, so Has tells them apart.
  // Without this test the second case would run with the default width of 1.
  if (args.Has(u"-w") && args.Value(u"-w") == nullptr) {
    DebugKit::Print(DebugToken::MissingFlagValue, Name, u"-w");
    return SHELL_INVALID_PARAMETER;
  }
  const ModeRow *row = &Modes[0];
  UINTN modeFlags = 0;
  // The flags are counted because row keeps just the last match and could not show that two were
  // given.
  for (const ModeRow &mode : Modes) {
    if (!args.Has(mode.Flag)) continue;
    row = &mode;
    ++modeFlags;
  }
  if (modeFlags > 1) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // A running script turns the prompts off just as -n does.
  BOOLEAN interactive = !args.Has(u"-n") && !(gClient.Shell != nullptr && gClient.Shell->BatchIsActive());

  UINTN width = 1;
  if (const CHAR16 *text = args.Value(u"-w")) {
    UINT64 typed = TextToNumberOrMax(text);
    if (typed != 1 && typed != 2 && typed != 4 && typed != 8) {
      DebugKit::Print(DebugToken::BadFlagValue, Name, text, u"-w");
      return SHELL_INVALID_PARAMETER;
    }
    width = static_cast<UINTN>(typed);
  }
  UINT64 address = 0;
  if (EFI_ERROR(TextToUint64(args.At(1), &address, TRUE, FALSE))) {
    DebugKit::Print(DebugToken::InvalidArgument, Name, args.At(1));
    return SHELL_INVALID_PARAMETER;
  }
  // width is 1, 2, 4 or 8 by now, so it cannot be zero. In the packed PCI forms the fields above
  // the register are multiples of 0x100 or more, so this tests the register's own alignment.
  if (address % width != 0) {
    DebugKit::Print(DebugToken::NotAligned, Name, address);
    return SHELL_INVALID_PARAMETER;
  }
  // The whole access must fit: at 0xFFFE a width of 2 leaves exactly 2 and passes, while 0x10000
  // is refused.
  if (row->Mode == MmMode::Io && (address >= IoSpaceEnd || IoSpaceEnd - address < width)) {
    DebugKit::Print(DebugToken::IoOutOfRange, Name);
    return SHELL_INVALID_PARAMETER;
  }

  MmTarget target = {row->Mode, nullptr, nullptr, width};
  // The protocol is optional; a null CpuIo makes MmAccess pass over it.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiCpuIo2ProtocolGuid, nullptr, reinterpret_cast<VOID **>(&target.CpuIo))))
    target.CpuIo = nullptr;
  status = ChooseBridge(row->Mode, address, &target.Bridge);
  if (status != SHELL_SUCCESS) return status;

  // A value on the command line is written once, with no read before or after it and no prompt,
  // whatever interactive says.
  if (const CHAR16 *text = args.At(2)) {
    UINT64 value = 0;
    if (EFI_ERROR(TextToUint64(text, &value, TRUE, FALSE)) || value > WidthMask(width)) {
      DebugKit::Print(DebugToken::InvalidArgument, Name, text);
      return SHELL_INVALID_PARAMETER;
    }
    MmAccess(target, TRUE, address, &value);
    return SHELL_SUCCESS;
  }
  if (!interactive) {
    UINT64 value = 0;
    MmAccess(target, FALSE, address, &value);
    // With -n outside a script the label and address come first; in a script the value stands
    // alone.
    if (gClient.Shell == nullptr || !gClient.Shell->BatchIsActive()) {
      PrintFormatAt(AtCursor, AtCursor, row->Label);
      DebugKit::Print(DebugToken::MmAddress, address);
    }
    DebugKit::Print(DebugToken::MmValue, width * 2, value & WidthMask(width));
    PrintFormatAt(AtCursor, AtCursor, u"\r\n");
    return SHELL_SUCCESS;
  }
  return Interact(target, *row, address);
}
