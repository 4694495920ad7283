// pci -i: the common header of a function's configuration space, and the search for its
// PCI Express capability.
#include "debug_command.h"
#include "pci/pci_class_names.h"
#include "pci/pci_config_decode.h"

namespace {

// Dword-aligned offsets from 0x40 to 0xFC number (0x100 - 0x40) / 4 = 48, so a chain without a
// loop cannot be longer than this.
constexpr UINTN MaxCapabilities = 48;
constexpr UINT8 PcieCapabilityId = 0x10;

// Joins two bytes with the low one first, so the result does not depend on alignment. Offset + 1
// must also lie inside Config, as there is no bounds check here.
UINT16 Read16(const UINT8 *Config, UINTN Offset) {
  return static_cast<UINT16>(Config[Offset] | Config[Offset + 1] << 8);
}
UINT32 Bit(UINT32 Value, UINT32 Position) { return (Value >> Position) & 1; }

VOID PrintCommand(const UINT8 *Config) {
  UINT32 command = Read16(Config, 0x04);
  DebugKit::Print(DebugToken::PciCommand, 0x04U, command);
  // The ten bit texts must have consecutive tokens in bit order, since bit n is printed with token
  // PciCommandBit0 + n.
  for (UINT16 bit = 0; bit < 10; ++bit)
    DebugKit::Print(static_cast<UINT16>(DebugToken::PciCommandBit0 + bit), Bit(command, bit));
}

VOID PrintStatus(const UINT8 *Config) {
  UINT32 status = Read16(Config, 0x06);
  DebugKit::Print(DebugToken::PciStatus, 0x06U, status);
  DebugKit::Print(DebugToken::PciStatusCapabilities, Bit(status, 4));
  DebugKit::Print(DebugToken::PciStatus66MHz, Bit(status, 5));
  DebugKit::Print(DebugToken::PciStatusFastBackToBack, Bit(status, 7));
  DebugKit::Print(DebugToken::PciStatusParity, Bit(status, 8));
  DebugKit::Print(DebugToken::PciStatusDevsel);
  // Bits 10:9 are a two-bit code that picks one of four consecutive tokens: status 0x0210 gives
  // (0x0210 >> 9) & 3 = 1, the token after PciStatusDevselFast.
  DebugKit::Print(static_cast<UINT16>(DebugToken::PciStatusDevselFast + ((status >> 9) & 3)));
  for (UINT16 bit = 11; bit <= 14; ++bit)
    DebugKit::Print(static_cast<UINT16>(DebugToken::PciStatusTargetAbort + bit - 11), Bit(status, bit));
  DebugKit::Print(DebugToken::PciStatusDetectedParity, Bit(status, 15));
}

}  // namespace

// Checks the capability list bit of the status register first, because the pointer byte means
// nothing without it.
UINT8 FindPcieCapability(const UINT8 *Config) {
  if ((Read16(Config, 0x06) & 0x10) == 0) return 0;
  UINT8 layout = Config[0x0E] & 0x7F;
  // The pointer's place depends on the header layout: 0x34 for devices and PCI bridges, 0x14 for
  // CardBus bridges. Bit 7 of the header type is masked off beforehand, as it marks a
  // multi-function device.
  UINTN pointerAt = layout == 0 || layout == 1 ? 0x34 : layout == 2 ? 0x14 : 0;
  if (pointerAt == 0) return 0;
  UINT8 pointer = Config[pointerAt];
  // The conditions are tested before Config is read, and an aligned pointer is at most 0xFC, so
  // pointer + 1 stays within the 256 bytes. A next pointer of 0 fails the 0x40 test and ends the
  // list.
  for (UINTN seen = 0; seen < MaxCapabilities && pointer >= 0x40 && pointer % 4 == 0; ++seen) {
    if (Config[pointer] == PcieCapabilityId) return pointer;
    UINT8 next = Config[pointer + 1];
    if (next == pointer) return 0;
    pointer = next;
  }
  return 0;
}

VOID PrintPciHeader(const UINT8 *Config) {
  DebugKit::Print(DebugToken::PciVendorDevice, 0x00U, static_cast<UINT32>(Read16(Config, 0)), 0x02U,
                  static_cast<UINT32>(Read16(Config, 2)));
  PrintCommand(Config);
  PrintStatus(Config);
  DebugKit::Print(DebugToken::PciRevision, 0x08U, static_cast<UINT32>(Config[0x08]));
  UINT8 bist = Config[0x0F];
  DebugKit::Print(DebugToken::PciBist, 0x0FU);
  if (bist & 0x80) DebugKit::Print(DebugToken::PciBistCapable, static_cast<UINT32>(bist & 0x0F));
  else DebugKit::Print(DebugToken::PciBistIncapable);
  DebugKit::Print(DebugToken::PciCacheLineSize, 0x0CU, static_cast<UINT32>(Config[0x0C]));
  DebugKit::Print(DebugToken::PciLatencyTimer, 0x0DU, static_cast<UINT32>(Config[0x0D]));
  UINT8 headerType = Config[0x0E];
  DebugKit::Print(DebugToken::PciHeaderType, 0x0EU, static_cast<UINT32>(headerType));
  DebugKit::Print(headerType & 0x80 ? DebugToken::PciMultiFunction : DebugToken::PciSingleFunction);
  UINT8 layout = headerType & 0x7F;
  // Layouts 0 to 2 have their own token and the rest share the fourth: header type 0x85 has layout
  // 5 and uses PciLayoutDevice + 3.
  DebugKit::Print(static_cast<UINT16>(DebugToken::PciLayoutDevice + (layout < 3 ? layout : 3)));
  // Base class, subclass and interface go from high to low byte: 0x01, 0x06 and 0x01 become
  // 0x010601.
  UINT32 classCode = static_cast<UINT32>(Config[0x0B]) << 16 | static_cast<UINT32>(Config[0x0A]) << 8 | Config[0x09];
  PciClassNameTexts names;
  LookupPciClassNames(classCode, &names);
  DebugKit::Print(DebugToken::PciClass);
  PrintFormatAt(AtCursor, AtCursor, u"%s - %s - %s", names.BaseClass, names.Subclass, names.Interface);
}
