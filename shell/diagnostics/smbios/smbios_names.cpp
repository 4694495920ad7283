// The words for SMBIOS values, as the SMBIOS reference names them, and the two lookups.
#include "smbios_names.h"

#include "base/string.h"
#include "shell/hii_print.h"

// Turns a coded byte into one caption, and a bit field into a list of captions, by walking
// constant rows from first to last. LookupValueName takes rows keyed by a single value or by a
// range packed into 16 bits, and hands the text back in the caller's buffer. PrintBitNames takes
// rows keyed by bit number and prints straight at the cursor. The row arrays are private to this
// file and are reached through the named tables at its end. Neither function keeps state between
// calls, so supporting a new value normally means adding a row.
UINT8 LookupValueName(SmbiosValueTable Table, UINT8 Value, CHAR16 (&Buffer)[SmbiosValueNameRoom]) {
  // The first matching row wins, so a range that overlapped a single key would hide it if it stood
  // earlier. The rows need no sorting for the search to work.
  for (const SmbiosValueName &row : Table) {
    // Splits the key into the two ends that Range packs: Range(0x18, 0x7F) is 0x7F18, giving low
    // 0x18 and high 0x7F. A plain key such as 0x30 has a high byte of 0.
    UINT8 low = static_cast<UINT8>(row.Key & 0xFF), high = static_cast<UINT8>(row.Key >> 8);
    // A single key has high 0, so low < high is false and the whole key is compared; that holds
    // for 0x00 and 0xFF too. Both ends of a range are included: with key 0x7F18, the values 0x18
    // and 0x7F match and 0x80 does not. Range(5, 5) would give 0x0505, which is no range by this
    // test and which no byte equals, so write a range of one value as a plain key.
    bool match = low < high ? (Value >= low && Value <= high) : Value == row.Key;
    if (!match) continue;
    // Room for the text, the "\n" and the NUL.
    UINTN i = 0;
    // Stops with two elements left, so a caption that is too long is cut but still gets its line
    // end and terminator. At the limit i is SmbiosValueNameRoom - 2, which puts the newline there
    // and the NUL in the last element.
    for (; i < SmbiosValueNameRoom - 2 && row.Text[i] != 0; ++i) Buffer[i] = row.Text[i];
    Buffer[i++] = u'\n';
    Buffer[i] = 0;
    // The value comes back unchanged, even when a range matched: 0x20 looked up in EventLogTypes
    // returns 0x20, not the start of the range.
    return Value;
  }
  // No row matched, or the table is empty. The buffer is filled here as well, with the same
  // closing newline, so a caller can print it without checking the result first.
  StrCpy(Buffer, SmbiosValueNameRoom, u"Undefined Value\n");
  // 0xFF does not prove a miss. Tables such as PortTypes and EventLogTypes have a row for 0xFF,
  // and a match there returns the same number; only the text tells the two cases apart.
  return 0xFF;
}

// Prints the captions of the set bits on one line in row order, then reports set bits that have no
// row. With BoardFeatures and 0x25, bits 0 and 2 give "Hosting board" and "Removable", and bit 5
// is left over and shown as 0x20. Nothing is returned or buffered, so the caller must print its
// own heading beforehand.
VOID PrintBitNames(SmbiosBitTable Table, UINT64 Value) {
  // Collects the mask of the bits the table knows, from which the leftover bits are worked out
  // after the loop.
  UINT64 named = 0;
  // Serves two purposes: it leaves the separator off the first caption, and if still true after
  // the loop it shows that no named bit was set.
  bool first = true;
  for (const SmbiosBitName &row : Table) {
    // The 64-bit one matters: with a plain int, bit 31 would reach the sign bit, and widening it
    // to UINT64 would set the upper 32 bits as well. Row bit numbers must stay below 64, since a
    // larger shift is undefined.
    UINT64 bit = 1ull << row.Bit;
    named |= bit;
    if ((Value & bit) == 0) continue;
    // The caption is passed as an argument rather than as the format, so a percent sign in a row
    // would print as it stands. Captions begin with a space of their own, so the separator is
    // followed by two spaces.
    PrintFormatAt(AtCursor, AtCursor, first ? u"%s" : u" | %s", row.Text);
    first = false;
  }
  // Means that no named bit is set, not that Value is zero. With BoardFeatures, 0x20 prints "No
  // Info" and then the reserved-bits line.
  if (first) PrintFormatAt(AtCursor, AtCursor, u"No Info");
  // Leftover bits are shown as one hexadecimal mask, in their original positions. For
  // BoardFeatures the named mask is 0x1F, so 0xE1 leaves 0xE0. Value is used at full width, so
  // stray high bits from a caller that read too many bytes would show up here.
  if ((Value & ~named) != 0)
    PrintFormatAt(AtCursor, AtCursor, u"\r\nIt also has reserved bits set 1 --- reserved bits: 0x%lx", Value & ~named);
  // Ends the line in every case, so a caller need not add a newline after the list.
  PrintFormatAt(AtCursor, AtCursor, u"\n");
}

namespace SmbiosNames {
namespace {

// Range keys: high byte above low byte.
constexpr UINT16 Range(UINT8 Low, UINT8 High) { return static_cast<UINT16>(High << 8 | Low); }

// The keys jump from 43 to 126, so 44 to 125 and everything from 128 up come out as "Undefined
// Value" with 0xFF. The leading space in the captions sets them off from whatever is printed
// before them, and a new row should keep it.
const SmbiosValueName StructureTypeRows[] = {
    {0, u" BIOS Information"},
    {1, u" System Information"},
    {2, u" Base Board Information"},
    {3, u" System Enclosure"},
    {4, u" Processor Information"},
    {5, u" Memory Controller Information"},
    {6, u" Memory Module Information"},
    {7, u" Cache Information"},
    {8, u" Port Connector Information"},
    {9, u" System Slots"},
    {10, u" On Board Devices Information"},
    {11, u" OEM Strings"},
    {12, u" System Configuration Options"},
    {13, u" BIOS Language Information"},
    {14, u" Group Associations"},
    {15, u" System Event Log"},
    {16, u" Physical Memory Array"},
    {17, u" Memory Device"},
    {18, u" 32-bit Memory Error Information"},
    {19, u" Memory Array Mapped Address"},
    {20, u" Memory Device Mapped Address"},
    {21, u" Built-in Pointing Device"},
    {22, u" Portable Battery"},
    {23, u" System Reset"},
    {24, u" Hardware Security"},
    {25, u" System Power Controls"},
    {26, u" Voltage Probe"},
    {27, u" Cooling Device"},
    {28, u" Temperature Probe"},
    {29, u" Electrical Current Probe"},
    {30, u" Out-of-Band Remote Access"},
    {31, u" Boot Integrity Services (BIS) Entry Point"},
    {32, u" System Boot Information"},
    {33, u" 64-bit Memory Error Information"},
    {34, u" Management Device"},
    {35, u" Management Device Component"},
    {36, u" Management Device Threshold Data"},
    {37, u" Memory Channel"},
    {38, u" IPMI Device Information"},
    {39, u" System Power Supply"},
    {40, u" Additional Information"},
    {41, u" Onboard Devices Extended Information"},
    {42, u" Management Controller Host Interface"},
    {43, u" TPM Device"},
    {126, u" Inactive"},
    {127, u" End-of-Table "},
};

// The last row stands at 7, one below where the reference puts it.
const SmbiosValueName WakeupTypeRows[] = {
    {0, u" Reserved"},     {1, u" Other"},      {2, u" Unknown"},      {3, u" APM Timer"},
    {4, u" Modem Ring"},   {5, u" LAN Remote"}, {6, u" Power Switch"}, {7, u" AC Power Restored"},
};

// These are bit numbers, not values: a board that is both removable and replaceable has 0x0C, from
// bits 2 and 3. Bits 5 to 7 have no row and are reported as reserved when set.
const SmbiosBitName BoardFeatureRows[] = {
    {0, u" Hosting board"},
    {1, u" Requires at least one daughter board or auxiliary card"},
    {2, u" Removable"},
    {3, u" Replaceable"},
    {4, u" Hot swappable"},
};

// Here 1 is "Unknown" and 2 is "Other", the reverse of neighbours such as ChassisTypeRows. That is
// the order SMBIOS gives for this field, so don't swap them for consistency.
const SmbiosValueName BoardTypeRows[] = {
    {1, u" Unknown"},
    {2, u" Other"},
    {3, u" Server Blade"},
    {4, u" Connectivity Switch"},
    {5, u" System Management Module"},
    {6, u" Processor Module"},
    {7, u" I/O Module"},
    {8, u" Memory Module"},
    {9, u" Daughter board"},
    {10, u" Motherboard"},
    {11, u" Processor/Memory Module"},
    {12, u" Processor/IO Module"},
    {13, u" Interconnect board"},
};

// The lookup compares the whole byte, and these keys end at 0x24. In SMBIOS the top bit of the
// chassis type byte says whether a lock is present, so it has to be masked off before the lookup:
// 0x83 matches no row, while 0x83 & 0x7F is 3, "Desktop".
const SmbiosValueName ChassisTypeRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Desktop"},
    {0x04, u" Low Profile Desktop"},
    {0x05, u" Pizza Box"},
    {0x06, u" Mini Tower"},
    {0x07, u" Tower"},
    {0x08, u" Portable"},
    {0x09, u" LapTop"},
    {0x0A, u" Notebook"},
    {0x0B, u" Hand Held"},
    {0x0C, u" Docking Station"},
    {0x0D, u" All in One"},
    {0x0E, u" Sub Notebook"},
    {0x0F, u" Space-saving"},
    {0x10, u" Lunch Box"},
    {0x11, u" Main Server Chassis"},
    {0x12, u" Expansion Chassis"},
    {0x13, u" SubChassis"},
    {0x14, u" Bus Expansion Chassis"},
    {0x15, u" Peripheral Chassis"},
    {0x16, u" RAID Chassis"},
    {0x17, u" Rack Mount Chassis"},
    {0x18, u" Sealed-case PC"},
    {0x19, u" Multi-system Chassis"},
    {0x1A, u" CompactPCI"},
    {0x1B, u" AdvancedTCA"},
    {0x1C, u" Blade"},
    {0x1D, u" Blade Enclosure"},
    {0x1E, u" Tablet"},
    {0x1F, u" Convertible"},
    {0x20, u" Detachable"},
    {0x21, u" IoT Gateway"},
    {0x22, u" Embedded PC"},
    {0x23, u" Mini PC"},
    {0x24, u" Stick PC"},
};

// Values 5 and 6 read the same as in ProbeStateRows, but 3 and 4 are "Safe" and "Warning" here
// against "OK" and "Non-critical" there, so the two tables can't be merged. Zero has no row.
const SmbiosValueName ChassisStateRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" Safe"}, {4, u" Warning"}, {5, u" Critical"}, {6, u" Non-recoverable"},
};

// "None" at 3 is a definite answer, that there is no such security, and differs from 2, where the
// state isn't known.
const SmbiosValueName ChassisSecurityRows[] = {
    {1, u" Other"},
    {2, u" Unknown"},
    {3, u" None"},
    {4, u" External interface locked out"},
    {5, u" External interface enabled"},
};

// There is no row for 0, so a field left at zero reads as undefined rather than as "Unknown",
// which is 2.
const SmbiosValueName ProcessorTypeRows[] = {
    {1, u" Other"},          {2, u" Unknown"},       {3, u" Central Processor"},
    {4, u" Math Processor"}, {5, u" DSP Processor"}, {6, u" Video Processor"},
};

// Keys run without a gap from 0x01 to 0x38, so a socket code from 0x39 up reads as undefined until
// a row is added for it. The keys are hexadecimal: "Socket 754" is 0x10, that is 16. "None" at
// 0x06 is a real code, not a missing value.
const SmbiosValueName ProcessorUpgradeRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Daughter Board"},
    {0x04, u" ZIF Socket"},
    {0x05, u" Replaceable Piggy Back"},
    {0x06, u" None"},
    {0x07, u" LIF Socket"},
    {0x08, u" Slot 1"},
    {0x09, u" Slot 2"},
    {0x0A, u" 370-pin socket"},
    {0x0B, u" Slot A"},
    {0x0C, u" Slot M"},
    {0x0D, u" Socket 423"},
    {0x0E, u" Socket A (Socket 462)"},
    {0x0F, u" Socket 478"},
    {0x10, u" Socket 754"},
    {0x11, u" Socket 940"},
    {0x12, u" Socket 939"},
    {0x13, u" Socket mPGA604"},
    {0x14, u" Socket LGA771"},
    {0x15, u" Socket LGA775"},
    {0x16, u" Socket S1"},
    {0x17, u" Socket AM2"},
    {0x18, u" Socket F (1207)"},
    {0x19, u" Socket LGA1366"},
    {0x1A, u" Socket G34"},
    {0x1B, u" Socket AM3"},
    {0x1C, u" Socket C32"},
    {0x1D, u" Socket LGA1156"},
    {0x1E, u" Socket LGA1567"},
    {0x1F, u" Socket PGA988A"},
    {0x20, u" Socket BGA1288"},
    {0x21, u" Socket rPGA988B"},
    {0x22, u" Socket BGA1023"},
    {0x23, u" Socket BGA1224"},
    {0x24, u" Socket LGA1155"},
    {0x25, u" Socket LGA1356"},
    {0x26, u" Socket LGA2011"},
    {0x27, u" Socket FS1"},
    {0x28, u" Socket FS2"},
    {0x29, u" Socket FM1"},
    {0x2A, u" Socket FM2"},
    {0x2B, u" Socket LGA2011-3"},
    {0x2C, u" Socket LGA1356-3"},
    {0x2D, u" Socket LGA1150"},
    {0x2E, u" Socket BGA1168"},
    {0x2F, u" Socket BGA1234"},
    {0x30, u" Socket BGA1364"},
    {0x31, u" Socket AM4"},
    {0x32, u" Socket LGA1151"},
    {0x33, u" Socket BGA1356"},
    {0x34, u" Socket BGA1440"},
    {0x35, u" Socket BGA1515"},
    {0x36, u" Socket LGA3647-1"},
    {0x37, u" Socket SP3"},
    {0x38, u" Socket SP3r2"},
};

// Numbering starts at bit 1. A value of 0x000C sets bits 2 and 3 and prints "64-bit Capable" and
// "Multi-Core", while bit 0 alone prints "No Info" followed by the reserved mask 0x1.
const SmbiosBitName ProcessorCharacteristicRows[] = {
    {1, u" Unknown"},
    {2, u" 64-bit Capable"},
    {3, u" Multi-Core"},
    {4, u" Hardware Thread"},
    {5, u" Execute Protection"},
    {6, u" Enhanced Virtualization"},
    {7, u" Power/Performance Control"},
};

// These are codes, of which a field holds just one, unlike the capability bits in the next table.
// The same byte means different things in the two: 8 is "CRC" here, but as a capability mask it is
// bit 3, "Single-Bit Error Correcting".
const SmbiosValueName ErrorDetectMethodRows[] = {
    {1, u" Other"},       {2, u" Unknown"},     {3, u" None"},         {4, u" 8-bit Parity"},
    {5, u" 32-bit ECC"}, {6, u" 64-bit ECC"}, {7, u" 128-bit ECC"}, {8, u" CRC"},
};

// Several capabilities can be set at once: 0x18 is bits 3 and 4 and lists single-bit and
// double-bit correction. "None" is a bit of its own, so a zero byte prints "No Info" instead.
const SmbiosBitName ErrorCorrectCapabilityRows[] = {
    {0, u" Other"},
    {1, u" Unknown"},
    {2, u" None"},
    {3, u" Single-Bit Error Correcting"},
    {4, u" Double-Bit Error Correcting"},
    {5, u" Error Scrubbing"},
};

// From 3 on, the number of ways is 2 to the power of the code minus 3: code 3 is one-way, 5 is
// four-way and 7 is sixteen-way. The code itself is never the number of ways.
const SmbiosValueName InterleaveRows[] = {
    {1, u" Other"},
    {2, u" Unknown"},
    {3, u" One-Way Interleave"},
    {4, u" Two-Way Interleave"},
    {5, u" Four-Way Interleave"},
    {6, u" Eight-Way Interleave"},
    {7, u" Sixteen-Way Interleave"},
};

// A mask, since one controller may support several speeds: 0x0C is bits 2 and 3 and prints 70ns
// and 60ns. Within the speeds, a higher bit means a shorter time.
const SmbiosBitName MemorySpeedRows[] = {
    {0, u" Other"}, {1, u" Unknown"}, {2, u" 70ns"}, {3, u" 60ns"}, {4, u" 50ns"},
};

// Rows reach bit 10, so the field must be read as 16 bits; reading one byte would drop DIMM, Burst
// EDO and SDRAM. For example 0x0500 is bits 8 and 10, a DIMM with SDRAM.
const SmbiosBitName ModuleTypeRows[] = {
    {0, u" Other"}, {1, u" Unknown"}, {2, u" Standard"}, {3, u" Fast Page Mode"}, {4, u" EDO"},  {5, u" Parity"},
    {6, u" ECC"},   {7, u" SIMM"},    {8, u" DIMM"},     {9, u" Burst EDO"},      {10, u" SDRAM"},
};

// There are no bits for "Other" or "Unknown", so a zero byte prints "No Info". A module or
// controller that takes both 5V and 3.3V has 0x03.
const SmbiosBitName ModuleVoltageRows[] = {{0, u" 5V"}, {1, u" 3.3V"}, {2, u" 2.9V"}};

// With none of these flags set the output is "No Info", which is the wording for an empty mask and
// not a statement that the module has no errors.
const SmbiosBitName ModuleErrorStateRows[] = {
    {0, u" Uncorrectable errors received"},
    {1, u" Correctable errors received"},
    {2, u" Error Status obtained from event log"},
};

// The bits combine a burst style with a timing style: 0x28 is bits 3 and 5 and prints "Burst" and
// "Synchronous". Bit 7 and above have no row.
const SmbiosBitName SramTypeRows[] = {
    {0, u" Other"},       {1, u" Unknown"},     {2, u" Non-Burst"},    {3, u" Burst"},
    {4, u" Pipeline Burst"}, {5, u" Synchronous"}, {6, u" Asynchronous"},
};

// Agrees with ArrayErrorCorrectionRows for 1 to 6, but that table goes on to 7 for CRC, which is
// undefined here.
const SmbiosValueName CacheErrorTypeRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" None"}, {4, u" Parity"}, {5, u" Single-bit ECC"}, {6, u" Multi-bit ECC"},
};

// Single codes, so a cache holding both instructions and data is 5, "Unified", and not a
// combination of 3 and 4.
const SmbiosValueName CacheSystemTypeRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" Instruction"}, {4, u" Data"}, {5, u" Unified"},
};

// The codes don't follow the number of ways: 0x08 is 16-way but 0x09 is 12-way, 0x0E is 20-way,
// and fully associative sits at 0x06 among the smaller ones. Don't compare codes or compute the
// ways from them; go through the rows.
const SmbiosValueName CacheAssociativityRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Direct Mapped"},
    {0x04, u" 2-way Set-Associative"},
    {0x05, u" 4-way Set-Associative"},
    {0x06, u" Fully Associative"},
    {0x07, u" 8-way Set-Associative"},
    {0x08, u" 16-way Set-Associative"},
    {0x09, u" 12-way Set-Associative"},
    {0x0A, u" 24-way Set-Associative"},
    {0x0B, u" 32-way Set-Associative"},
    {0x0C, u" 48-way Set-Associative"},
    {0x0D, u" 64-way Set-Associative"},
    {0x0E, u" 20-way Set-Associative"},
};

// The codes leave gaps from 0x23 to 0x9F and from 0xA5 to 0xFE, which read as undefined. "Other"
// stands at 0xFF, so finding it returns the same 0xFF as a miss, and only the buffer text
// distinguishes them.
const SmbiosValueName PortConnectorRows[] = {
    {0x00, u" None"},
    {0x01, u" Centronics"},
    {0x02, u" Mini Centronics"},
    {0x03, u" Proprietary"},
    {0x04, u" DB-25 pin male"},
    {0x05, u" DB-25 pin female"},
    {0x06, u" DB-15 pin male"},
    {0x07, u" DB-15 pin female"},
    {0x08, u" DB-9 pin male"},
    {0x09, u" DB-9 pin female"},
    {0x0A, u" RJ-11"},
    {0x0B, u" RJ-45"},
    {0x0C, u" 50 Pin MiniSCSI"},
    {0x0D, u" Mini-DIN"},
    {0x0E, u" Micro-DIN"},
    {0x0F, u" PS/2"},
    {0x10, u" Infrared"},
    {0x11, u" HP-HIL"},
    {0x12, u" Access Bus (USB)"},
    {0x13, u" SSA SCSI"},
    {0x14, u" Circular DIN-8 male"},
    {0x15, u" Circular DIN-8 female"},
    {0x16, u" On Board IDE"},
    {0x17, u" On Board Floppy"},
    {0x18, u" 9 Pin Dual Inline (pin 10 cut)"},
    {0x19, u" 25 Pin Dual Inline (pin 26 cut)"},
    {0x1A, u" 50 Pin Dual Inline"},
    {0x1B, u" 68 Pin Dual Inline"},
    {0x1C, u" On Board Sound Input from CD-ROM"},
    {0x1D, u" Mini-Centronics Type-14"},
    {0x1E, u" Mini-Centronics Type-26"},
    {0x1F, u" Mini-jack (headphones)"},
    {0x20, u" BNC"},
    {0x21, u" 1394"},
    {0x22, u" SAS/SATA Plug Receptacle"},
    {0xA0, u" PC-98"},
    {0xA1, u" PC-98Hireso"},
    {0xA2, u" PC-H98"},
    {0xA3, u" PC-98Note"},
    {0xA4, u" PC-98Full"},
    {0xFF, u" Other"},
};

// Laid out like PortConnectorRows, but describing the port's function, with codes of its own: 0x10
// is "USB" here and "Infrared" there, and 0xA0 is "8251 Compatible" here and "PC-98" there.
// Passing the wrong one of the two tables would compile and print plausible but false text.
const SmbiosValueName PortTypeRows[] = {
    {0x00, u" None"},
    {0x01, u" Parallel Port XT/AT Compatible"},
    {0x02, u" Parallel Port PS/2"},
    {0x03, u" Parallel Port ECP"},
    {0x04, u" Parallel Port EPP"},
    {0x05, u" Parallel Port ECP/EPP"},
    {0x06, u" Serial Port XT/AT Compatible"},
    {0x07, u" Serial Port 16450 Compatible"},
    {0x08, u" Serial Port 16550 Compatible"},
    {0x09, u" Serial Port 16550A Compatible"},
    {0x0A, u" SCSI Port"},
    {0x0B, u" MIDI Port"},
    {0x0C, u" Joy Stick Port"},
    {0x0D, u" Keyboard Port"},
    {0x0E, u" Mouse Port"},
    {0x0F, u" SSA SCSI"},
    {0x10, u" USB"},
    {0x11, u" FireWire (IEEE P1394)"},
    {0x12, u" PCMCIA Type I"},
    {0x13, u" PCMCIA Type II"},
    {0x14, u" PCMCIA Type III"},
    {0x15, u" Cardbus"},
    {0x16, u" Access Bus Port"},
    {0x17, u" SCSI II"},
    {0x18, u" SCSI Wide"},
    {0x19, u" PC-98"},
    {0x1A, u" PC-98-Hireso"},
    {0x1B, u" PC-H98"},
    {0x1C, u" Video Port"},
    {0x1D, u" Audio Port"},
    {0x1E, u" Modem Port"},
    {0x1F, u" Network Port"},
    {0x20, u" SATA"},
    {0x21, u" SAS"},
    {0xA0, u" 8251 Compatible"},
    {0xA1, u" 8251 FIFO Compatible"},
    {0xFF, u" Other"},
};

// From 0xA5 the PCI Express codes come in groups of six: no stated width, then X1, X2, X4, X8 and
// X16. The groups start at 0xA5, 0xAB for Gen 2 and 0xB1 for Gen 3, so 0xAE is 0xAB + 3, Gen 2 X4.
// The SFF-8639 and Mini forms lie outside this pattern at 0x1F to 0x23, and 0x24 to 0x9F have no
// rows.
const SmbiosValueName SlotTypeRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" ISA"},
    {0x04, u" MCA"},
    {0x05, u" EISA"},
    {0x06, u" PCI"},
    {0x07, u" PC Card (PCMCIA)"},
    {0x08, u" VL-VESA"},
    {0x09, u" Proprietary"},
    {0x0A, u" Processor Card Slot"},
    {0x0B, u" Proprietary Memory Card Slot"},
    {0x0C, u" I/O Riser Card Slot"},
    {0x0D, u" NuBus"},
    {0x0E, u" PCI - 66MHz Capable"},
    {0x0F, u" AGP"},
    {0x10, u" AGP 2X"},
    {0x11, u" AGP 4X"},
    {0x12, u" PCI-X"},
    {0x13, u" AGP 8X"},
    {0x14, u" M.2 Socket 1-DP (Mechanical Key A)"},
    {0x15, u" M.2 Socket 1-SD (Mechanical Key E)"},
    {0x16, u" M.2 Socket 2 (Mechanical Key B)"},
    {0x17, u" M.2 Socket 3 (Mechanical Key M)"},
    {0x18, u" MXM Type I"},
    {0x19, u" MXM Type II"},
    {0x1A, u" MXM Type III (standard connector)"},
    {0x1B, u" MXM Type III (HE connector)"},
    {0x1C, u" MXM Type IV"},
    {0x1D, u" MXM 3.0 Type A"},
    {0x1E, u" MXM 3.0 Type B"},
    {0x1F, u" PCI Express Gen 2 SFF-8639"},
    {0x20, u" PCI Express Gen 3 SFF-8639"},
    {0x21, u" PCI Express Mini 52-pin with bottom-side keep-outs"},
    {0x22, u" PCI Express Mini 52-pin without bottom-side keep-outs"},
    {0x23, u" PCI Express Mini 76-pin"},
    {0xA0, u" PC-98/C20"},
    {0xA1, u" PC-98/C24"},
    {0xA2, u" PC-98/E"},
    {0xA3, u" PC-98/Local Bus"},
    {0xA4, u" PC-98/Card"},
    {0xA5, u" PCI Express"},
    {0xA6, u" PCI Express X1"},
    {0xA7, u" PCI Express X2"},
    {0xA8, u" PCI Express X4"},
    {0xA9, u" PCI Express X8"},
    {0xAA, u" PCI Express X16"},
    {0xAB, u" PCI Express Gen 2"},
    {0xAC, u" PCI Express Gen 2 X1"},
    {0xAD, u" PCI Express Gen 2 X2"},
    {0xAE, u" PCI Express Gen 2 X4"},
    {0xAF, u" PCI Express Gen 2 X8"},
    {0xB0, u" PCI Express Gen 2 X16"},
    {0xB1, u" PCI Express Gen 3"},
    {0xB2, u" PCI Express Gen 3 X1"},
    {0xB3, u" PCI Express Gen 3 X2"},
    {0xB4, u" PCI Express Gen 3 X4"},
    {0xB5, u" PCI Express Gen 3 X8"},
    {0xB6, u" PCI Express Gen 3 X16"},
};

// Two scales share one code. From 0x03 to 0x07 the width in bits is 2 to the power of the code, so
// 0x03 is 8 bits and 0x07 is 128. From 0x08 on the captions give lanes instead, and because of the
// 12x entry they don't simply double: 0x0B is x8, 0x0C is x12 and 0x0D is x16.
const SmbiosValueName SlotWidthRows[] = {
    {0x01, u" Other"},     {0x02, u" Unknown"},   {0x03, u" 8 bit"},     {0x04, u" 16 bit"},    {0x05, u" 32 bit"},
    {0x06, u" 64 bit"},    {0x07, u" 128 bit"},   {0x08, u" 1x or x1"},  {0x09, u" 2x or x2"},  {0x0A, u" 4x or x4"},
    {0x0B, u" 8x or x8"}, {0x0C, u" 12x or x12"}, {0x0D, u" 16x or x16"}, {0x0E, u" 32x or x32"},
};

// A slot whose state isn't known is 2, which is distinct from 3, "Available"; a zero byte matches
// neither and is undefined.
const SmbiosValueName SlotUsageRows[] = {{1, u" Other"}, {2, u" Unknown"}, {3, u" Available"}, {4, u" In use"}};

const SmbiosValueName SlotLengthRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" Short length"}, {4, u" Long Length"},
};

// The eight bits of the first characteristics byte each have a row, so a byte value never brings
// up the reserved-bits line. A slot that provides both 5.0 and 3.3 volts has bits 1 and 2, or
// 0x06.
const SmbiosBitName SlotCharacteristic1Rows[] = {
    {0, u" Characteristics Unknown"},
    {1, u" Provides 5.0 Volts"},
    {2, u" Provides 3.3 Volts"},
    {3, u" Slot's opening is shared with another slot"},
    {4, u" PC Card slot supports PC Card-16"},
    {5, u" PC Card slot supports CardBus"},
    {6, u" PC Card slot supports Zoom Video"},
    {7, u" PC Card slot supports Modem Ring Resume"},
};

// This describes a separate byte, and its bits count from 0 again. If both bytes were read as one
// 16-bit word, the hot-plug flag would be bit 9 and would find no row, so the second byte has to
// be passed on its own. Bits 3 to 7 are reported as reserved when set.
const SmbiosBitName SlotCharacteristic2Rows[] = {
    {0, u" PCI slot supports Power Management Enable (PME#) signal"},
    {1, u" Slot supports hot-plug devices"},
    {2, u" PCI slot supports SMBus signal"},
};

// SMBIOS keeps the enabled flag in the top bit of the device type byte, and the rows cover only
// the type below it. Mask before the lookup: 0x85 matches nothing, while 0x85 & 0x7F is 5,
// "Ethernet", with the flag set.
const SmbiosValueName OnboardDeviceRows[] = {
    {1, u" Other"},         {2, u" Unknown"},          {3, u" Video"},           {4, u" SCSI Controller"},
    {5, u" Ethernet"},      {6, u" Token Ring"},       {7, u" Sound"},           {8, u" PATA Controller"},
    {9, u" SATA Controller"}, {10, u" SAS Controller"},
};

// Together the single keys and the two ranges cover all 256 byte values, so this table never
// yields "Undefined Value". The second range stops at 0xFE to leave 0xFF to its own row; were it
// extended to 0xFF, it would match first and hide "End of log". A return of 0xFF here therefore
// means the end marker, not a miss.
const SmbiosValueName EventLogTypeRows[] = {
    {0x00, u" Reserved."},
    {0x01, u" Single-bit ECC memory error"},
    {0x02, u" Multi-bit ECC memory error"},
    {0x03, u" Parity memory error"},
    {0x04, u" Bus time-out"},
    {0x05, u" I/O Channel Check"},
    {0x06, u" Software NMI"},
    {0x07, u" POST Memory Resize"},
    {0x08, u" POST Error"},
    {0x09, u" PCI Parity Error"},
    {0x0A, u" PCI System Error"},
    {0x0B, u" CPU Failure"},
    {0x0C, u" EISA FailSafe Timer time-out"},
    {0x0D, u" Correctable memory log disabled"},
    {0x0E, u" Logging disabled for a specific Event Type"},
    {0x0F, u" Reserved"},
    {0x10, u" System Limit Exceeded"},
    {0x11, u" Asynchronous hardware timer expired and issued a system reset"},
    {0x12, u" System configuration information"},
    {0x13, u" Hard-disk information"},
    {0x14, u" System reconfigured"},
    {0x15, u" Uncorrectable CPU-complex error"},
    {0x16, u" Log Area Reset/Cleared"},
    {0x17, u" System boot"},
    {Range(0x18, 0x7F), u" Unused, available for assignment"},
    {Range(0x80, 0xFE), u" Available for system- and OEM-specific assignments"},
    {0xFF, u" End of log"},
};

// Covers every byte value as well. Range(0x80, 0xFF) is 0xFF80, whose high byte is still above the
// low one, so 0xFF falls in this range and needs no row of its own.
const SmbiosValueName EventLogDataFormatRows[] = {
    {0x00, u" None"},
    {0x01, u" Handle"},
    {0x02, u" Multiple-Event"},
    {0x03, u" Multiple-Event Handle"},
    {0x04, u" POST Results Bitmap"},
    {0x05, u" System Management Type"},
    {0x06, u" Multiple-Event System Management Type"},
    {Range(0x07, 0x7F), u" Unused, available for assignment"},
    {Range(0x80, 0xFF), u" Available for system- and OEM-specific assignments"},
};

// Mind the similar keys: 0x0A is "NuBus" and 0xA0 is the first PC-98 card. The values between them
// have no rows.
const SmbiosValueName ArrayLocationRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" System board or motherboard"},
    {0x04, u" ISA add-on card"},
    {0x05, u" EISA add-on card"},
    {0x06, u" PCI add-on card"},
    {0x07, u" MCA add-on card"},
    {0x08, u" PCMCIA add-on card"},
    {0x09, u" Proprietary add-on card"},
    {0x0A, u" NuBus"},
    {0xA0, u" PC-98/C20 add-on card"},
    {0xA1, u" PC-98/C24 add-on card"},
    {0xA2, u" PC-98/E add-on card"},
    {0xA3, u" PC-98/Local bus add-on card"},
};

// Use and location are separate codes for a memory array: 3 is "System memory" here but "System
// board or motherboard" in ArrayLocationRows.
const SmbiosValueName ArrayUseRows[] = {
    {1, u" Other"},        {2, u" Unknown"},          {3, u" System memory"}, {4, u" Video memory"},
    {5, u" Flash memory"}, {6, u" Non-volatile RAM"}, {7, u" Cache memory"},
};

// Single codes, unlike ErrorCorrectCapabilityRows, whose rows are bits: 6 is "Multi-bit ECC" here,
// while as a capability mask it would be bits 1 and 2.
const SmbiosValueName ArrayErrorCorrectionRows[] = {
    {1, u" Other"},          {2, u" Unknown"},        {3, u" None"}, {4, u" Parity"},
    {5, u" Single-bit ECC"}, {6, u" Multi-bit ECC"}, {7, u" CRC"},
};

// Keys run without a gap from 0x01 to 0x0F, in hexadecimal, so SODIMM at 0x0D is 13. The next
// value, 0x10, is undefined.
const SmbiosValueName FormFactorRows[] = {
    {0x01, u" Other"}, {0x02, u" Unknown"},         {0x03, u" SIMM"},        {0x04, u" SIP"},   {0x05, u" Chip"},
    {0x06, u" DIP"},   {0x07, u" ZIP"},             {0x08, u" Proprietary Card"}, {0x09, u" DIMM"},  {0x0A, u" TSOP"},
    {0x0B, u" Row of chips"}, {0x0C, u" RIMM"},     {0x0D, u" SODIMM"},      {0x0E, u" SRIMM"}, {0x0F, u" FB-DIMM"},
};

// The keys skip 0x15 to 0x17, so those read as undefined although higher codes are known; 0x1A,
// for instance, is DDR4. A row's place in the array is thus not its code, and the table can't be
// indexed by value.
const SmbiosValueName DeviceTypeRows[] = {
    {0x01, u" Other"},  {0x02, u" Unknown"}, {0x03, u" DRAM"},   {0x04, u" EDRAM"},  {0x05, u" VRAM"},
    {0x06, u" SRAM"},   {0x07, u" RAM"},     {0x08, u" ROM"},    {0x09, u" FLASH"},  {0x0A, u" EEPROM"},
    {0x0B, u" FEPROM"}, {0x0C, u" EPROM"},   {0x0D, u" CDRAM"},  {0x0E, u" 3DRAM"},  {0x0F, u" SDRAM"},
    {0x10, u" SGRAM"},  {0x11, u" RDRAM"},   {0x12, u" DDR"},    {0x13, u" DDR2"},   {0x14, u" DDR2 FB-DIMM"},
    {0x18, u" DDR3"},   {0x19, u" FBD2"},    {0x1A, u" DDR4"},   {0x1B, u" LPDDR"},  {0x1C, u" LPDDR2"},
    {0x1D, u" LPDDR3"}, {0x1E, u" LPDDR4"},
};

// Bits 1 to 14 of a 16-bit field. 0x2080 is bits 7 and 13 and prints "Synchronous" before
// "Registered (Buffered)", since output follows the rows. Bits 0 and 15 have no row and go to the
// reserved mask.
const SmbiosBitName TypeDetailRows[] = {
    {1, u" Other"},          {2, u" Unknown"},       {3, u" Fast-paged"},   {4, u" Static column"},
    {5, u" Pseudo-static"},  {6, u" RAMBUS"},        {7, u" Synchronous"},  {8, u" CMOS"},
    {9, u" EDO"},            {10, u" Window DRAM"},  {11, u" Cache DRAM"},  {12, u" Non-volatile"},
    {13, u" Registered (Buffered)"}, {14, u" Unbuffered (Unregistered)"},
};

// Code 3, "OK", is the one that reports no error. The general "Corrected error" and the more exact
// "Corrected single-bit error" are separate codes, 0x0D and 0x0C, so a test for corrected errors
// has to accept both.
const SmbiosValueName MemoryErrorTypeRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" OK"},
    {0x04, u" Bad read"},
    {0x05, u" Parity error"},
    {0x06, u" Single-bit error"},
    {0x07, u" Double-bit error"},
    {0x08, u" Multi-bit error"},
    {0x09, u" Nibble error"},
    {0x0A, u" Checksum error"},
    {0x0B, u" CRC error"},
    {0x0C, u" Corrected single-bit error"},
    {0x0D, u" Corrected error"},
    {0x0E, u" Uncorrectable error"},
};

// The level at which the error could be resolved; like the other coded fields it holds one value,
// and 0 is undefined.
const SmbiosValueName ErrorGranularityRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" Device level"}, {4, u" Memory partition level"},
};

// "Partial write" is a code of its own at 5, so a check for writes that looks only for 4 would
// miss it.
const SmbiosValueName ErrorOperationRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" Read"}, {4, u" Write"}, {5, u" Partial write"},
};

// The kind of device only; how it is attached is a separate code, in the next table.
const SmbiosValueName PointingTypeRows[] = {
    {1, u" Other"},       {2, u" Unknown"},     {3, u" Mouse"},     {4, u" Track Ball"},
    {5, u" Track Point"}, {6, u" Glide Point"}, {7, u" Touch Pad"},
};

// The keys jump from 0x08 to 0xA0, and 0x09 to 0x9F are undefined. A bus mouse can appear under
// three codes: 0x07 in general, 0xA0 and 0xA1 with the connector named.
const SmbiosValueName PointingInterfaceRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Serial"},
    {0x04, u" PS/2"},
    {0x05, u" Infrared"},
    {0x06, u" HP-HIL"},
    {0x07, u" Bus mouse"},
    {0x08, u" ADB (Apple Desktop Bus)"},
    {0xA0, u" Bus mouse DB-9"},
    {0xA1, u" Bus mouse micro-DIN"},
    {0xA2, u" USB"},
};

// One code for each chemistry, from 1 to 8; a zero or anything from 9 up is undefined.
const SmbiosValueName BatteryChemistryRows[] = {
    {1, u" Other"},       {2, u" Unknown"},     {3, u" Lead Acid"}, {4, u" Nickel Cadmium"},
    {5, u" Nickel metal hydride"}, {6, u" Lithium-ion"}, {7, u" Zinc air"}, {8, u" Lithium Polymer"},
};

// SMBIOS packs the location into the low five bits of the probe's byte and the status into the top
// three, so the byte must be split before the lookup. For example 0x67 gives 0x67 & 0x1F = 7,
// "Motherboard", and 0x67 >> 5 = 3, "OK" in ProbeStateRows. Looked up whole, 0x67 would match
// nothing.
const SmbiosValueName VoltageLocationRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Processor"},
    {0x04, u" Disk"},
    {0x05, u" Peripheral Bay"},
    {0x06, u" System Management Module"},
    {0x07, u" Motherboard"},
    {0x08, u" Memory Module"},
    {0x09, u" Processor Module"},
    {0x0A, u" Power Unit"},
    {0x0B, u" Add-in Card"},
};

// The states for the top three bits of a packed location and status byte, shifted down first.
// Three bits can hold 0 to 7, of which 0 and 7 have no row.
const SmbiosValueName ProbeStateRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" OK"}, {4, u" Non-critical"}, {5, u" Critical"}, {6, u" Non-recoverable"},
};

// The last two keys are hexadecimal 0x10 and 0x11, that is 16 and 17, and 0x0A to 0x0F are
// unassigned here; don't renumber them to follow 0x09. Both still fit the low five bits that
// SMBIOS gives the type, with the status above: 0x63 is type 3, "Fan", and status 3, "OK".
const SmbiosValueName CoolingTypeRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Fan"},
    {0x04, u" Centrifugal Blower"},
    {0x05, u" Chip Fan"},
    {0x06, u" Cabinet Fan"},
    {0x07, u" Power Supply Fan"},
    {0x08, u" Heat Pipe"},
    {0x09, u" Integrated Refrigeration"},
    {0x10, u" Active Cooling"},
    {0x11, u" Passive Cooling"},
};

// The first eleven rows match VoltageLocationRows, and four more places follow. They stay two
// tables because 0x0C to 0x0F are defined only for temperature. The status bits have to be masked
// off first, as for the voltage probes.
const SmbiosValueName TemperatureLocationRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" Processor"},
    {0x04, u" Disk"},
    {0x05, u" Peripheral Bay"},
    {0x06, u" System Management Module"},
    {0x07, u" Motherboard"},
    {0x08, u" Memory Module"},
    {0x09, u" Processor Module"},
    {0x0A, u" Power Unit"},
    {0x0B, u" Add-in Card"},
    {0x0C, u" Front Panel Board"},
    {0x0D, u" Back Panel Board"},
    {0x0E, u" Power System Board"},
    {0x0F, u" Drive Back Plane"},
};

// Keys run without a gap from 0x01 to 0x0D, and a monitoring chip with a higher code reads as
// undefined. The code names the chip only; how its address is to be read comes from the next
// table.
const SmbiosValueName ManagementDeviceTypeRows[] = {
    {0x01, u" Other"},
    {0x02, u" Unknown"},
    {0x03, u" National Semiconductor LM75"},
    {0x04, u" National Semiconductor LM78"},
    {0x05, u" National Semiconductor LM79"},
    {0x06, u" National Semiconductor LM80"},
    {0x07, u" National Semiconductor LM81"},
    {0x08, u" Analog Devices ADM9240"},
    {0x09, u" Dallas Semiconductor DS1780"},
    {0x0A, u" Maxim 1617"},
    {0x0B, u" Genesys GL518SM"},
    {0x0C, u" Winbond W83781D"},
    {0x0D, u" Holtek HT82H791"},
};

// Tells how to interpret a device's address: the same number means something different as an I/O
// port, a memory address or an SM Bus address.
const SmbiosValueName ManagementAddressTypeRows[] = {
    {1, u" Other"}, {2, u" Unknown"}, {3, u" I/O Port"}, {4, u" Memory"}, {5, u" SM Bus"},
};

const SmbiosValueName ChannelTypeRows[] = {{1, u" Other"}, {2, u" Unknown"}, {3, u" RamBus"}, {4, u" SyncLink"}};

// The range from 4 to 0xFF takes up whatever the four single keys leave, so this lookup always
// finds a row. The key is 0xFF04, and 0xFF itself matches through the range.
const SmbiosValueName BmcInterfaceRows[] = {
    {0, u" Unknown"},
    {1, u" KCS: Keyboard Controller Style"},
    {2, u" SMIC: Server Management Interface Chip"},
    {3, u" BT: Block Transfer"},
    {Range(4, 0xFF), u" Reserved for future assignment by this specification "},
};

// Range(0x00, 0x3F) is 0x3F00: the low end is 0, yet the key still counts as a range because its
// high byte is greater. The range ends right before the network interface at 0x40. Values 0x41 to
// 0xEF and 0xF1 to 0xFF have no row and are undefined.
const SmbiosValueName HostInterfaceRows[] = {
    {Range(0x00, 0x3F), u" MCTP Host Interfaces"},
    {0x40, u" Network Host Interface"},
    {0xF0, u" OEM defined"},
};

// Values 0-48; the rest are worded by the decoder.
const SmbiosValueName ManagementTypeRows[] = {
    {0x00, u" +2.9V Out of range, #1"},
    {0x01, u" +2.9V Out of range, #2"},
    {0x02, u" +3.3V Out of range, #1"},
    {0x03, u" +3.3V Out of range, #2"},
    {0x04, u" +5V Out of range, #1"},
    {0x05, u" +5V Out of range, #2"},
    {0x06, u" +12V Out of range, #1"},
    {0x07, u" +12V Out of range, #2"},
    {Range(0x08, 0x0F), u" Reserved for future out-of-range voltage levels"},
    {0x10, u" System board temperature out of range"},
    {Range(0x11, 0x14), u" Processor temperature out of range"},
    {Range(0x15, 0x1F), u" Reserved for future out-of-range temperatures"},
    {Range(0x20, 0x27), u" Fan out of range"},
    {Range(0x28, 0x2F), u" Reserved for future assignment via this specification"},
    {0x30, u" Chassis secure switch activated"},
    {Range(0x31, 0xFF), u" Reserved for future assignment via this specification"},
};

// The three ranges follow each other without a gap after 8 and end at 255, so every byte finds a
// row. The bounds are written in decimal: Range(9, 127) is 0x7F09, and 130 falls in the next
// range, the vendor-specific one.
const SmbiosValueName BootStateRows[] = {
    {0, u" No errors detected"},
    {1, u" No bootable media"},
    {2, u" Normal operating system failed to load"},
    {3, u" Firmware-detected hardware failure"},
    {4, u" Operating system-detected hardware failure"},
    {5, u" User-requested boot"},
    {6, u" System security violation"},
    {7, u" Previously-requested image"},
    {8, u" System watchdog timer expired"},
    {Range(9, 127), u" Reserved for future assignment"},
    {Range(128, 191), u" Vendor/OEM-specific implementations"},
    {Range(192, 255), u" Product-specific implementations"},
};

// The 32 bits each have a row, reserved ones included, so a set reserved bit appears as the
// caption "Reserved" in the list and the separate reserved-bits line never shows for a 32-bit
// value. Bit 24 is no error: it says whether the second DWORD, worded by the next table, may be
// relied on. With 0x01000008 the CMOS battery failed and the second DWORD is valid.
const SmbiosBitName PostResult1Rows[] = {
    {0, u" Channel 2 Timer error"},
    {1, u" Master PIC (8259 #1) error"},
    {2, u" Slave PIC (8259 #2) error"},
    {3, u" CMOS Battery Failure"},
    {4, u" CMOS System Options Not Set"},
    {5, u" CMOS Checksum Error"},
    {6, u" CMOS Configuration Error"},
    {7, u" Mouse and Keyboard Swapped"},
    {8, u" Keyboard Locked"},
    {9, u" Keyboard Not Functional"},
    {10, u" Keyboard Controller Not Functional"},
    {11, u" CMOS Memory Size Different"},
    {12, u" Memory Decreased in Size"},
    {13, u" Cache Memory Error"},
    {14, u" Floppy Drive 0 Error"},
    {15, u" Floppy Drive 1 Error"},
    {16, u" Floppy Controller Failure"},
    {17, u" Number of ATA Drives Reduced Error"},
    {18, u" CMOS Time Not Set"},
    {19, u" DDC Monitor Configuration Change"},
    {20, u" Reserved"},
    {21, u" Reserved"},
    {22, u" Reserved"},
    {23, u" Reserved"},
    {24, u" Second DWORD has valid data"},
    {25, u" Reserved"},
    {26, u" Reserved"},
    {27, u" Reserved"},
    {28, u" Normally 0; available for OEM assignment"},
    {29, u" Normally 0; available for OEM assignment"},
    {30, u" Normally 0; available for OEM assignment"},
    {31, u" Normally 0; available for OEM assignment"},
};

// The bits count from 0 within the second DWORD, so "PCI Memory Conflict" at bit 7 would be bit 39
// if the two were joined into 64 bits. Pass this DWORD on its own: bits above 31 match no row
// here.
const SmbiosBitName PostResult2Rows[] = {
    {0, u" Normally 0; available for OEM assignment"},
    {1, u" Normally 0; available for OEM assignment"},
    {2, u" Normally 0; available for OEM assignment"},
    {3, u" Normally 0; available for OEM assignment"},
    {4, u" Normally 0; available for OEM assignment"},
    {5, u" Normally 0; available for OEM assignment"},
    {6, u" Normally 0; available for OEM assignment"},
    {7, u" PCI Memory Conflict"},
    {8, u" PCI I/O Conflict"},
    {9, u" PCI IRQ Conflict"},
    {10, u" PNP Memory Conflict"},
    {11, u" PNP 32 bit Memory Conflict"},
    {12, u" PNP I/O Conflict"},
    {13, u" PNP IRQ Conflict"},
    {14, u" PNP DMA Conflict"},
    {15, u" Bad PNP Serial ID Checksum"},
    {16, u" Bad PNP Resource Data Checksum"},
    {17, u" Static Resource Conflict"},
    {18, u" NVRAM Checksum Error, NVRAM Cleared"},
    {19, u" System Board Device Resource Conflict"},
    {20, u" Primary Output Device Not Found"},
    {21, u" Primary Input Device Not Found"},
    {22, u" Primary Boot Device Not Found"},
    {23, u" NVRAM Cleared By Jumper"},
    {24, u" NVRAM Data Invalid, NVRAM Cleared"},
    {25, u" FDC Resource Conflict"},
    {26, u" Primary ATA Controller Resource Conflict"},
    {27, u" Secondary ATA Controller Resource Conflict"},
    {28, u" Parallel Port Resource Conflict"},
    {29, u" Serial Port 1 Resource Conflict"},
    {30, u" Serial Port 2 Resource Conflict"},
    {31, u" Audio Resource Conflict"},
};

// One caption a line: the decoder prints each set bit's own.
const SmbiosBitName BiosCharacteristicRows[] = {
    {0, u" Reserved bit\r\n"},
    {1, u" Reserved bit\r\n"},
    {2, u" Unknown\r\n"},
    {3, u" BIOS Characteristics Not Supported\r\n"},
    {4, u" ISA is supported\r\n"},
    {5, u" MCA is supported\r\n"},
    {6, u" EISA is supported\r\n"},
    {7, u" PCI is supported\r\n"},
    {8, u" PC Card (PCMCIA) is supported\r\n"},
    {9, u" Plug and Play is supported\r\n"},
    {10, u" APM is supported\r\n"},
    {11, u" BIOS is Upgradeable (Flash)\r\n"},
    {12, u" BIOS shadowing is allowed\r\n"},
    {13, u" VL-VESA is supported\r\n"},
    {14, u" ESCD support is available\r\n"},
    {15, u" Boot from CD is supported\r\n"},
    {16, u" Selectable Boot is supported\r\n"},
    {17, u" BIOS ROM is socketed\r\n"},
    {18, u" Boot From PC Card (PCMCIA) is supported\r\n"},
    {19, u" EDD Specification is supported\r\n"},
    {20, u" Int 13h - Japanese Floppy for NEC 9800 1.2mb (3.5\", 1k Bytes/Sector, 360 RPM) is supported\r\n"},
    {21, u" Int 13h - Japanese Floppy for Toshiba 1.2mb (3.5\", 360 RPM) is supported\r\n"},
    {22, u" Int 13h - 5.25\" / 360 KB Floppy Services are supported\r\n"},
    {23, u" Int 13h - 5.25\" /1.2MB Floppy Services are supported\r\n"},
    {24, u" Int 13h - 3.5\" / 720 KB Floppy Services are supported\r\n"},
    {25, u" Int 13h - 3.5\" / 2.88 MB Floppy Services are supported\r\n"},
    {26, u" Int 5h, Print Screen Service is supported\r\n"},
    {27, u" Int 9h, 8042 Keyboard services are supported\r\n"},
    {28, u" Int 14h, Serial Services are supported\r\n"},
    {29, u" Int 17h, Printer Services are supported\r\n"},
    {30, u" Int 10h, CGA/Mono Video Services are supported\r\n"},
    {31, u" NEC PC-98\r\n"},
};

// The captions carry their own line end, as in the table above, so they are meant to be printed
// one by one. Through PrintBitNames the separator would land at the start of the next line. The
// eight bits of the byte each have a row.
const SmbiosBitName BiosExtension1Rows[] = {
    {0, u" ACPI is supported\r\n"},
    {1, u" USB Legacy is supported\r\n"},
    {2, u" AGP is supported\r\n"},
    {3, u" I2O boot is supported\r\n"},
    {4, u" LS-120 boot is supported\r\n"},
    {5, u" ATAPI ZIP Drive boot is supported\r\n"},
    {6, u" 1394 boot is supported\r\n"},
    {7, u" Smart battery supported\r\n"},
};

// The second extension byte, with bits counted from 0 again: 0x08 is bit 3, the UEFI entry, while
// the same value in the first byte is I2O boot. Bits 5 to 7 have no caption.
const SmbiosBitName BiosExtension2Rows[] = {
    {0, u" BIOS Boot Specification supported\r\n"},
    {1, u" Function key-initiated Network Service boot is supported\r\n"},
    {2, u" Enable Targeted Content Distribution\r\n"},
    {3, u" UEFI Specification is supported\r\n"},
    {4, u" The SMBIOS table describes a virtual machine\r\n"},
};

}  // namespace

// These names are what other code uses, since the arrays lie in an unnamed namespace. Name the
// array itself when adding a table: the rows have no end marker, and a bare pointer to the first
// one would carry no count. A const at namespace scope is local to its file in C++ unless declared
// extern, so a new table also needs such a declaration to be usable elsewhere.
const SmbiosValueTable StructureTypes = StructureTypeRows, WakeupTypes = WakeupTypeRows, BoardTypes = BoardTypeRows,
                       ChassisTypes = ChassisTypeRows, ChassisStates = ChassisStateRows,
                       ChassisSecurity = ChassisSecurityRows, ProcessorTypes = ProcessorTypeRows,
                       ProcessorUpgrades = ProcessorUpgradeRows, ErrorDetectMethods = ErrorDetectMethodRows,
                       Interleaves = InterleaveRows, CacheErrorTypes = CacheErrorTypeRows,
                       CacheSystemTypes = CacheSystemTypeRows, CacheAssociativity = CacheAssociativityRows,
                       PortConnectors = PortConnectorRows, PortTypes = PortTypeRows, SlotTypes = SlotTypeRows,
                       SlotWidths = SlotWidthRows, SlotUsages = SlotUsageRows, SlotLengths = SlotLengthRows,
                       OnboardDevices = OnboardDeviceRows, EventLogTypes = EventLogTypeRows,
                       EventLogDataFormats = EventLogDataFormatRows, ArrayLocations = ArrayLocationRows,
                       ArrayUses = ArrayUseRows, ArrayErrorCorrections = ArrayErrorCorrectionRows,
                       FormFactors = FormFactorRows, DeviceTypes = DeviceTypeRows,
                       MemoryErrorTypes = MemoryErrorTypeRows, ErrorGranularities = ErrorGranularityRows,
                       ErrorOperations = ErrorOperationRows, PointingTypes = PointingTypeRows,
                       PointingInterfaces = PointingInterfaceRows, BatteryChemistries = BatteryChemistryRows,
                       VoltageLocations = VoltageLocationRows, ProbeStates = ProbeStateRows,
                       CoolingTypes = CoolingTypeRows, TemperatureLocations = TemperatureLocationRows,
                       ManagementDeviceTypes = ManagementDeviceTypeRows,
                       ManagementAddressTypes = ManagementAddressTypeRows, ChannelTypes = ChannelTypeRows,
                       BmcInterfaces = BmcInterfaceRows, HostInterfaces = HostInterfaceRows,
                       ManagementTypes = ManagementTypeRows, BootStates = BootStateRows;
// The bit tables have their own type because their rows hold bit numbers where the others hold
// values; the compiler thus rejects a bit table passed to LookupValueName or a value table passed
// to PrintBitNames. It can't tell two bit tables apart, so the pairs ending in 1 and 2 must be
// matched to the right byte or DWORD by the caller.
const SmbiosBitTable BoardFeatures = BoardFeatureRows, ProcessorCharacteristics = ProcessorCharacteristicRows,
                     ErrorCorrectCapabilities = ErrorCorrectCapabilityRows, MemorySpeeds = MemorySpeedRows,
                     ModuleTypes = ModuleTypeRows, ModuleVoltages = ModuleVoltageRows,
                     ModuleErrorStates = ModuleErrorStateRows, SramTypes = SramTypeRows,
                     SlotCharacteristics1 = SlotCharacteristic1Rows, SlotCharacteristics2 = SlotCharacteristic2Rows,
                     TypeDetails = TypeDetailRows, PostResults1 = PostResult1Rows, PostResults2 = PostResult2Rows,
                     BiosCharacteristics = BiosCharacteristicRows, BiosExtension1 = BiosExtension1Rows,
                     BiosExtension2 = BiosExtension2Rows;

}  // namespace SmbiosNames
