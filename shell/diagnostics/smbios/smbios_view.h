// What smbiosview's parts share: the show levels, the set's SMBIOS messages and the
// structure decoder.
#pragma once
#include "../debug_command.h"
#include "smbios_table.h"

enum SmbiosShowLevel : UINT8 { SHOW_NONE = 0, SHOW_OUTLINE = 1, SHOW_NORMAL = 2, SHOW_DETAIL = 3, SHOW_ALL = 4 };

namespace SmbiosToken {
constexpr UINT16 GetTableError = 1500;       // "Get SMBIOS Table error - %r\r\n"
constexpr UINT16 NoTable = 1501;             // "Cannot get SMBIOS Table\r\n"
constexpr UINT16 TableDamaged = 1502;        // "SmbiosView: SMBIOS table damaged\r\n"
constexpr UINT16 CannotAccessTable = 1503;   // "SmbiosView: Cannot access SMBIOS table\r\n"
constexpr UINT16 OutOfMemory = 1504;         // "SmbiosView: Out of memory\r\n"
constexpr UINT16 NoStatistics = 1505;        // "SmbiosView: Cannot access statistics table\r\n"
constexpr UINT16 EntryPointTitle = 1506;     // "%HSMBIOS Entry Point Structure:%N\r\n"
constexpr UINT16 AnchorString = 1507;        // "Anchor String:        %a\r\n"
constexpr UINT16 EpsChecksum = 1508;         // "EPS Checksum:         0x%x\r\n"
constexpr UINT16 EntryPointLength = 1509;    // "Entry Point Len:      %d\r\n"
constexpr UINT16 Version = 1510;             // "Version:              %d.%d\r\n"
constexpr UINT16 StructureCount = 1511;      // "Number of Structures: %d\r\n"
constexpr UINT16 MaxStructSize = 1512;       // "Max Struct size:      %d\r\n"
constexpr UINT16 TableAddress = 1513;        // "Table Address:        0x%p\r\n"
constexpr UINT16 TableLength = 1514;         // "Table Length:         %d\r\n"
constexpr UINT16 EntryPointRevision = 1515;  // "Entry Point revision: 0x%x\r\n"
constexpr UINT16 BcdRevision = 1516;         // "SMBIOS BCD Revision:  0x%x\r\n"
constexpr UINT16 InterAnchor = 1517;         // "Inter Anchor:         %a\r\n"
constexpr UINT16 InterChecksum = 1518;       // "Inter Checksum:       0x%x\r\n"
constexpr UINT16 FormattedArea = 1519;       // "Formatted Area:  \r\n"
constexpr UINT16 EntryPoint3Title = 1520;    // "%HSMBIOS 3.0 (64-bit) Entry Point Structure:%N\r\n"
constexpr UINT16 DocRevision = 1521;         // "SMBIOS Docrev:        0x%x\r\n"
constexpr UINT16 TableMaxSize = 1522;        // "Table Max Size:       %d\r\n"
constexpr UINT16 TableIsNull = 1523;         // "SMBiosTable is NULL!\r\n"
constexpr UINT16 QueryConditions = 1524;     // "Query Structure, conditions are:\r\n"
constexpr UINT16 QueryAnyType = 1525;        // "QueryType   = Random \r\n"
constexpr UINT16 QueryType = 1526;           // "QueryType   = %d\r\n"
constexpr UINT16 QueryAnyHandle = 1527;      // "QueryHandle = Random\r\n"
constexpr UINT16 QueryHandle = 1528;         // "QueryHandle = 0x%x\r\n"
constexpr UINT16 ShowType = 1529;            // "ShowType    = "
constexpr UINT16 StructureTitle = 1530;      // "Type=%d, Handle=0x%x\r\nDump Structure as:\r\n"
constexpr UINT16 StructureIndex = 1531;      // "Index=%d,Length=0x%x,"
constexpr UINT16 StructureAddress = 1532;    // "Addr=0x%p\r\n"
// The decoder's header and the field decoders' captions.
constexpr UINT16 StructureType = 1540;       // "Structure Type:"
constexpr UINT16 FormattedLength = 1541;     // "Format part Len : %d\r\n"
constexpr UINT16 StructureHandle = 1542;     // "Structure Handle: %d\r\n"
constexpr UINT16 Inactive = 1543;            // "Inactive structure --- Needn't interpret it.\r\n"
constexpr UINT16 EndOfTable = 1544;          // "This structure indicates the End-of-table!\r\n"
constexpr UINT16 TypeUndefined = 1545;       // "Structure Type undefined!\r\n"
constexpr UINT16 ProcessorFamily = 1546;     // "Processor Family: "
constexpr UINT16 MemorySize = 1547;          // "Memory Size:"
constexpr UINT16 ErrorOperation = 1548;      // "Memory Error - Error Operation: "
constexpr UINT16 ErrorGranularity = 1549;    // "Memory Error - Error granularity: "
constexpr UINT16 MemoryErrorType = 1550;     // "32-bit Memory Error Information - Type: "
constexpr UINT16 EventLogDataFormat = 1551;  // "Event Log Variable Data Format Types: "
constexpr UINT16 OnboardDeviceType = 1552;   // "Onboard Device Type: "
constexpr UINT16 SlotType = 1553;            // "System Slot Type: "
constexpr UINT16 PortConnectorType = 1554;   // "Port Connector Type: "
constexpr UINT16 InterleaveSupport = 1555;   // "Memory Controller Interleave Support:"
constexpr UINT16 ChassisStatus = 1556;       // "System Enclosure or Chassis Status: "
constexpr UINT16 ChassisType = 1557;         // "System Enclosure or Chassis Types:"
constexpr UINT16 ModuleType = 1558;          // "Memory Module Memory Type: "
constexpr UINT16 ErrorCorrect = 1559;        // "Memory Controller Error Correct Capability:\r\n"
constexpr UINT16 ManagementType = 1560;      // "System Management Types: "
constexpr UINT16 FamilyOther = 1561;         // "Other\r\n"
constexpr UINT16 FamilyUnknown = 1562;       // "Unknown\r\n"
constexpr UINT16 FamilyUndefined = 1563;     // "Undefined processor family and type\r\n"
}  // namespace SmbiosToken

// Prints one of the set's SMBIOS messages at the cursor.
template <typename... Arguments>
inline EFI_STATUS SmbiosPrint(UINT16 Token, Arguments... Args) {
  return DebugKit::Print(Token, Args...);
}

// Prints the fields of one structure at Level (SHOW_OUTLINE and up); the table gives the
// version that gates later fields. EFI_UNSUPPORTED for an event log it cannot read.
EFI_STATUS DecodeSmbiosStructure(const SmbiosTable &Table, const SmbiosStructure &Structure, UINT8 Level);
