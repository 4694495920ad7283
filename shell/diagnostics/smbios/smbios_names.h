// Value tables and bit tables: the words the decoder prints for enumerated and bit-field
// values of SMBIOS structures (smbios_names.cpp holds their texts).
#pragma once
#include "base/span.h"
#include "efi/types.h"

// A key whose low byte is below its high byte stands for the range low byte..high byte.
struct SmbiosValueName {
  UINT16 Key;
  const CHAR16 *Text;
};
struct SmbiosBitName {
  UINT8 Bit;
  const CHAR16 *Text;
};

using SmbiosValueTable = Span<const SmbiosValueName>;
using SmbiosBitTable = Span<const SmbiosBitName>;

constexpr UINTN SmbiosValueNameRoom = 66;  // characters, NUL included

// Copies the first matching row's text (at most 64 characters) and "\n" into Buffer and
// returns Value; without a match "Undefined Value\n" and 0xFF.
UINT8 LookupValueName(SmbiosValueTable Table, UINT8 Value, CHAR16 (&Buffer)[SmbiosValueNameRoom]);
// The texts of the set bits in table order joined by " | " ("No Info" when none), the
// reserved-bit note for set bits no row names, then "\n".
VOID PrintBitNames(SmbiosBitTable Table, UINT64 Value);

namespace SmbiosNames {
extern const SmbiosValueTable StructureTypes, WakeupTypes, BoardTypes, ChassisTypes, ChassisStates,
    ChassisSecurity, ProcessorTypes, ProcessorUpgrades, ErrorDetectMethods, Interleaves, CacheErrorTypes,
    CacheSystemTypes, CacheAssociativity, PortConnectors, PortTypes, SlotTypes, SlotWidths, SlotUsages,
    SlotLengths, OnboardDevices, EventLogTypes, EventLogDataFormats, ArrayLocations, ArrayUses,
    ArrayErrorCorrections, FormFactors, DeviceTypes, MemoryErrorTypes, ErrorGranularities, ErrorOperations,
    PointingTypes, PointingInterfaces, BatteryChemistries, VoltageLocations, ProbeStates, CoolingTypes,
    TemperatureLocations, ManagementDeviceTypes, ManagementAddressTypes, ChannelTypes, BmcInterfaces,
    HostInterfaces, ManagementTypes, BootStates;
extern const SmbiosBitTable BoardFeatures, ProcessorCharacteristics, ErrorCorrectCapabilities, MemorySpeeds,
    ModuleTypes, ModuleVoltages, ModuleErrorStates, SramTypes, SlotCharacteristics1, SlotCharacteristics2,
    TypeDetails, PostResults1, PostResults2, BiosCharacteristics, BiosExtension1, BiosExtension2;
}  // namespace SmbiosNames
