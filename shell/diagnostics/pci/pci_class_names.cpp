// The PCI class-code names: base classes, their subclasses and their programming
// interfaces, three tables deep, each ended by a row without a name.
#include "pci/pci_class_names.h"

namespace {

// Turns a packed PCI class code into display text by walking linked constant tables with the same
// linear search at each level. LookupPciClassNames finds the base class in PciClassNames, follows
// that row to its subclass table and the subclass row to its interface table, storing one name per
// level reached. A null name stops a search, while an empty string is a real entry, so a hit can
// yield blank text. Inner tables are defined first because a row can only point at an array
// declared above it.
struct InterfaceRow {
  UINT8 Code;
  const CHAR16 *Name;
};
// Interfaces must point to a terminated table in every row that has a name, since the lookup
// follows it without a null check. It is null just in the end row, where the search stops before
// using it.
struct SubclassRow {
  UINT8 Code;
  const CHAR16 *Name;
  const InterfaceRow *Interfaces;
};
// Subclasses follows the same rule, so a new base class needs at least a table with one named row,
// as class 12 has.
struct BaseClassRow {
  UINT8 Code;
  const CHAR16 *Name;
  const SubclassRow *Subclasses;
};

// Marks a level that had no match. It differs from the empty string, which means that the code
// matched a row with no text of its own.
constexpr const CHAR16 *Undefined = u"UNDEFINED";

// A subclass without interfaces of its own has the one row 00 with the empty name.
constexpr InterfaceRow OnlyInterface00[] = {{0x00, u""}, {0x00, nullptr}};

// Rows that share OnlyInterface00 accept interface 00 and nothing else: class code 000100 gives an
// empty interface text, 000101 gives UNDEFINED.
constexpr SubclassRow Subclasses00[] = {
    {0x00, u"All devices other than VGA", OnlyInterface00},
    {0x01, u"VGA-compatible devices", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0100[] = {
    {0x00, u"SCSI controller"},
    {0x11, u"SCSI storage device SOP using PQI"},
    {0x12, u"SCSI controller SOP using PQI"},
    {0x13, u"SCSI storage device and controller SOP using PQI"},
    {0x21, u"SCSI storage device SOP using NVMe"},
    {0x00, nullptr}};
// The value is a set of bits, and the table spells out the combinations because the search
// compares whole bytes. Bits 0 and 1 give OM and PI for the primary, bits 2 and 3 the same for the
// secondary, and bit 7 adds Master. 8A is 80 + 08 + 02, hence Master, PI-primary, PI-secondary.
// Values with any of bits 4 to 6 set have no row and come out UNDEFINED.
constexpr InterfaceRow Interfaces0101[] = {
    {0x00, u""},
    {0x01, u"OM-primary"},
    {0x02, u"PI-primary"},
    {0x03, u"OM/PI-primary"},
    {0x04, u"OM-secondary"},
    {0x05, u"OM-primary, OM-secondary"},
    {0x06, u"PI-primary, OM-secondary"},
    {0x07, u"OM/PI-primary, OM-secondary"},
    {0x08, u"PI-secondary"},
    {0x09, u"OM-primary, PI-secondary"},
    {0x0A, u"PI-primary, PI-secondary"},
    {0x0B, u"OM/PI-primary, PI-secondary"},
    {0x0C, u"OM/PI-secondary"},
    {0x0D, u"OM-primary, OM/PI-secondary"},
    {0x0E, u"PI-primary, OM/PI-secondary"},
    {0x0F, u"OM/PI-primary, OM/PI-secondary"},
    {0x80, u"Master"},
    {0x81, u"Master, OM-primary"},
    {0x82, u"Master, PI-primary"},
    {0x83, u"Master, OM/PI-primary"},
    {0x84, u"Master, OM-secondary"},
    {0x85, u"Master, OM-primary, OM-secondary"},
    {0x86, u"Master, PI-primary, OM-secondary"},
    {0x87, u"Master, OM/PI-primary, OM-secondary"},
    {0x88, u"Master, PI-secondary"},
    {0x89, u"Master, OM-primary, PI-secondary"},
    {0x8A, u"Master, PI-primary, PI-secondary"},
    {0x8B, u"Master, OM/PI-primary, PI-secondary"},
    {0x8C, u"Master, OM/PI-secondary"},
    {0x8D, u"Master, OM-primary, OM/PI-secondary"},
    {0x8E, u"Master, PI-primary, OM/PI-secondary"},
    {0x8F, u"Master, OM/PI-primary, OM/PI-secondary"},
    {0x00, nullptr}};
// There is no row 00 here, so 010500 names the ATA controller but leaves its interface UNDEFINED.
constexpr InterfaceRow Interfaces0105[] = {
    {0x20, u"Single stepping"},
    {0x30, u"Continuous operation"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0106[] = {
    {0x00, u""},
    {0x01, u"AHCI"},
    {0x02, u"Serial Storage Bus"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0107[] = {
    {0x00, u""},
    {0x01, u"Obsolete"},
    {0x00, nullptr}};
// Class code 010802 ends here: base 01, subclass 08 and interface 02 give NVM Express, whereas
// 010800 matches the first row and gives blank text.
constexpr InterfaceRow Interfaces0108[] = {
    {0x00, u""},
    {0x01, u"NVMHCI"},
    {0x02, u"NVM Express"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0109[] = {
    {0x00, u""},
    {0x01, u"UFSHCI"},
    {0x00, nullptr}};
// The digits in an interface table's name are the base class and subclass that lead to it, so 0106
// belongs to row 06 here. Nothing checks this pairing: a row pointing at the wrong table would
// still compile and would show another subclass's interface names.
constexpr SubclassRow Subclasses01[] = {
    {0x00, u"SCSI", Interfaces0100},
    {0x01, u"IDE controller", Interfaces0101},
    {0x02, u"Floppy disk controller", OnlyInterface00},
    {0x03, u"IPI controller", OnlyInterface00},
    {0x04, u"RAID controller", OnlyInterface00},
    {0x05, u"ATA controller with ADMA interface", Interfaces0105},
    {0x06, u"Serial ATA controller", Interfaces0106},
    {0x07, u"Serial Attached SCSI (SAS) controller ", Interfaces0107},
    {0x08, u"Non-volatile memory subsystem", Interfaces0108},
    {0x09, u"Universal Flash Storage (UFS) controller ", Interfaces0109},
    {0x80, u"Other mass storage controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
// 80 is an ordinary row for devices that report that code, not a fallback. An unlisted subclass
// such as 08 is not mapped to it and stays UNDEFINED.
constexpr SubclassRow Subclasses02[] = {
    {0x00, u"Ethernet controller", OnlyInterface00},
    {0x01, u"Token ring controller", OnlyInterface00},
    {0x02, u"FDDI controller", OnlyInterface00},
    {0x03, u"ATM controller", OnlyInterface00},
    {0x04, u"ISDN controller", OnlyInterface00},
    {0x05, u"WorldFip controller", OnlyInterface00},
    {0x06, u"PICMG 2.14 Multi Computing", OnlyInterface00},
    {0x07, u"InfiniBand controller", OnlyInterface00},
    {0x80, u"Other network controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0300[] = {
    {0x00, u"VGA compatible"},
    {0x01, u"8514 compatible"},
    {0x00, nullptr}};
constexpr SubclassRow Subclasses03[] = {
    {0x00, u"VGA/8514 controller", Interfaces0300},
    {0x01, u"XGA controller", OnlyInterface00},
    {0x02, u"3D controller", OnlyInterface00},
    {0x80, u"Other display controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses04[] = {
    {0x00, u"Video device", OnlyInterface00},
    {0x01, u"Audio device", OnlyInterface00},
    {0x02, u"Computer Telephony device", OnlyInterface00},
    {0x03, u"Mixed mode device", OnlyInterface00},
    {0x80, u"Other multimedia device", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses05[] = {
    {0x00, u"RAM memory controller", OnlyInterface00},
    {0x01, u"Flash memory controller", OnlyInterface00},
    {0x80, u"Other memory controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
// The blank text for 00 keeps 060400 apart from an unlisted interface: the first shows nothing,
// 060402 shows UNDEFINED.
constexpr InterfaceRow Interfaces0604[] = {
    {0x00, u""},
    {0x01, u"Subtractive decode"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0609[] = {
    {0x40, u"Primary PCI bus side facing the system host processor"},
    {0x80, u"Secondary PCI bus side facing the system host processor"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces060B[] = {
    {0x00, u"Custom"},
    {0x01, u"ASI-SIG Defined Portal"},
    {0x00, nullptr}};
constexpr SubclassRow Subclasses06[] = {
    {0x00, u"Host/PCI bridge", OnlyInterface00},
    {0x01, u"PCI/ISA bridge", OnlyInterface00},
    {0x02, u"PCI/EISA bridge", OnlyInterface00},
    {0x03, u"PCI/Micro Channel bridge", OnlyInterface00},
    {0x04, u"PCI/PCI bridge", Interfaces0604},
    {0x05, u"PCI/PCMCIA bridge", OnlyInterface00},
    {0x06, u"NuBus bridge", OnlyInterface00},
    {0x07, u"CardBus bridge", OnlyInterface00},
    {0x08, u"RACEway bridge", OnlyInterface00},
    {0x09, u"Semi-transparent PCI-to-PCI bridge", Interfaces0609},
    {0x0A, u"InfiniBand-to-PCI host bridge", OnlyInterface00},
    {0x0B, u"Advanced Switching to PCI host bridge", Interfaces060B},
    {0x80, u"Other bridge type", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0700[] = {
    {0x00, u"Generic XT-compatible"},
    {0x01, u"16450-compatible"},
    {0x02, u"16550-compatible"},
    {0x03, u"16650-compatible"},
    {0x04, u"16750-compatible"},
    {0x05, u"16850-compatible"},
    {0x06, u"16950-compatible"},
    {0x00, nullptr}};
// The jump from 03 to FE needs no filler rows, because the search walks the rows and does not
// index by code.
constexpr InterfaceRow Interfaces0701[] = {
    {0x00, u""},
    {0x01, u"Bi-directional"},
    {0x02, u"ECP 1.X-compliant"},
    {0x03, u"IEEE 1284"},
    {0xFE, u"IEEE 1284 target (not a controller)"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0703[] = {
    {0x00, u"Generic"},
    {0x01, u"Hayes-compatible 16450"},
    {0x02, u"Hayes-compatible 16550"},
    {0x03, u"Hayes-compatible 16650"},
    {0x04, u"Hayes-compatible 16750"},
    {0x00, nullptr}};
// An interface number has meaning only under its subclass: 02 is 16550-compatible under 0700, ECP
// 1.X-compliant under 0701 and Hayes-compatible 16550 under 0703. The tables therefore cannot be
// merged.
constexpr SubclassRow Subclasses07[] = {
    {0x00, u"Serial controller", Interfaces0700},
    {0x01, u"Parallel port", Interfaces0701},
    {0x02, u"Multiport serial controller", OnlyInterface00},
    {0x03, u"Modem", Interfaces0703},
    {0x04, u"GPIB (IEEE 488.1/2) controller", OnlyInterface00},
    {0x05, u"Smart Card", OnlyInterface00},
    {0x80, u"Other communication device", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0800[] = {
    {0x00, u"Generic 8259"},
    {0x01, u"ISA"},
    {0x02, u"EISA"},
    {0x10, u"IO APIC"},
    {0x20, u"IO(x) APIC interrupt controller"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0801[] = {
    {0x00, u"Generic 8237"},
    {0x01, u"ISA"},
    {0x02, u"EISA"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0802[] = {
    {0x00, u"Generic 8254"},
    {0x01, u"ISA"},
    {0x02, u"EISA"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0803[] = {
    {0x00, u"Generic"},
    {0x01, u"ISA"},
    {0x02, u"EISA"},
    {0x00, nullptr}};
constexpr SubclassRow Subclasses08[] = {
    {0x00, u"PIC", Interfaces0800},
    {0x01, u"DMA controller", Interfaces0801},
    {0x02, u"System timer", Interfaces0802},
    {0x03, u"RTC controller", Interfaces0803},
    {0x04, u"Generic PCI Hot-Plug controller", OnlyInterface00},
    {0x05, u"SD Host controller", OnlyInterface00},
    {0x06, u"IOMMU", OnlyInterface00},
    {0x07, u"Root Complex Event Collector", OnlyInterface00},
    {0x80, u"Other system peripheral", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0904[] = {
    {0x00, u"Generic"},
    {0x10, u""},
    {0x00, nullptr}};
constexpr SubclassRow Subclasses09[] = {
    {0x00, u"Keyboard controller", OnlyInterface00},
    {0x01, u"Digitizer (pen)", OnlyInterface00},
    {0x02, u"Mouse controller", OnlyInterface00},
    {0x03, u"Scanner controller", OnlyInterface00},
    {0x04, u"Gameport controller", Interfaces0904},
    {0x80, u"Other input controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses0A[] = {
    {0x00, u"Generic docking station", OnlyInterface00},
    {0x80, u"Other type of docking station", OnlyInterface00},
    {0x00, nullptr, nullptr}};
// Codes 03 to 0F have no row, so 0B0300 gives Processors with both lower levels UNDEFINED.
constexpr SubclassRow Subclasses0B[] = {
    {0x00, u"386", OnlyInterface00},
    {0x01, u"486", OnlyInterface00},
    {0x02, u"Pentium", OnlyInterface00},
    {0x10, u"Alpha", OnlyInterface00},
    {0x20, u"PowerPC", OnlyInterface00},
    {0x30, u"MIPS", OnlyInterface00},
    {0x40, u"Co-processor", OnlyInterface00},
    {0x80, u"Other processor", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0C00[] = {
    {0x00, u""},
    {0x10, u"Using 1394 OpenHCI spec"},
    {0x00, nullptr}};
// 80 and FE are matched like the other values: 0C0380 shows the text of its row, while an unlisted
// interface such as 40 shows UNDEFINED.
constexpr InterfaceRow Interfaces0C03[] = {
    {0x00, u"UHCI"},
    {0x10, u"OHCI"},
    {0x20, u"EHCI"},
    {0x30, u"xHCI"},
    {0x80, u"No specific programming interface"},
    {0xFE, u"(Not Host Controller)"},
    {0x00, nullptr}};
constexpr InterfaceRow Interfaces0C07[] = {
    {0x00, u"SMIC"},
    {0x01, u"Keyboard Controller Style"},
    {0x02, u"Block Transfer"},
    {0x00, nullptr}};
constexpr SubclassRow Subclasses0C[] = {
    {0x00, u"IEEE 1394", Interfaces0C00},
    {0x01, u"ACCESS.bus", OnlyInterface00},
    {0x02, u"SSA", OnlyInterface00},
    {0x03, u"USB", Interfaces0C03},
    {0x04, u"Fibre Channel", OnlyInterface00},
    {0x05, u"System Management Bus", OnlyInterface00},
    {0x06, u"InfiniBand", OnlyInterface00},
    {0x07, u"IPMI", Interfaces0C07},
    {0x08, u"SERCOS Interface Standard (IEC 61491)", OnlyInterface00},
    {0x09, u"CANbus", OnlyInterface00},
    {0x80, u"Other bus type", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0D01[] = {
    {0x00, u"Consumer IR controller"},
    {0x10, u"UWB Radio controller"},
    {0x00, nullptr}};
// Row 01 has an empty name yet leads to named interfaces: 0D0110 gives an empty subclass text and
// UWB Radio controller below it. A null in its place would end the search there and cut off rows
// 10 to 80.
constexpr SubclassRow Subclasses0D[] = {
    {0x00, u"iRDA compatible controller", OnlyInterface00},
    {0x01, u"", Interfaces0D01},
    {0x10, u"RF controller", OnlyInterface00},
    {0x11, u"Bluetooth", OnlyInterface00},
    {0x12, u"Broadband", OnlyInterface00},
    {0x20, u"Ethernet (802.11a - 5 GHz)", OnlyInterface00},
    {0x21, u"Ethernet (802.11b - 2.4 GHz)", OnlyInterface00},
    {0x80, u"Other type of wireless controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr InterfaceRow Interfaces0E00[] = {
    {0x00, u"Message FIFO at offset 40h"},
    {0x01, u""},
    {0x00, nullptr}};
constexpr SubclassRow Subclasses0E[] = {
    {0x00, u"I2O Architecture", Interfaces0E00},
    {0x00, nullptr, nullptr}};
// Numbering starts at 01, so 0F0000 runs to the end row: the base class is named, while subclass
// and interface keep UNDEFINED.
constexpr SubclassRow Subclasses0F[] = {
    {0x01, u"TV", OnlyInterface00},
    {0x02, u"Audio", OnlyInterface00},
    {0x03, u"Voice", OnlyInterface00},
    {0x04, u"Data", OnlyInterface00},
    {0x80, u"Other satellite communication controller", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses10[] = {
    {0x00, u"Network & computing Encrypt/Decrypt", OnlyInterface00},
    {0x01, u"Entertainment Encrypt/Decrypt", OnlyInterface00},
    {0x80, u"Other Encrypt/Decrypt", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses11[] = {
    {0x00, u"DPIO modules", OnlyInterface00},
    {0x01, u"Performance Counters", OnlyInterface00},
    {0x10, u"Communications synchronization plus time and frequency test/measurement ", OnlyInterface00},
    {0x20, u"Management card", OnlyInterface00},
    {0x80, u"Other DAQ & SP controllers", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses12[] = {
    {0x00, u"Processing Accelerator", OnlyInterface00},
    {0x00, nullptr, nullptr}};
constexpr SubclassRow Subclasses13[] = {
    {0x00, u"Non-Essential Instrumentation Function", OnlyInterface00},
    {0x00, nullptr, nullptr}};
// FF0000 gives the base text followed by two empty strings. FFFFFF, which is what registers
// reading as all ones yield, matches the base class and leaves the rest UNDEFINED.
constexpr SubclassRow SubclassesFF[] = {
    {0x00, u"", OnlyInterface00},
    {0x00, nullptr, nullptr}};

// A table defined above has no effect until a row here leads to it. Base codes 14 to FE have no
// row, so 140000 leaves all three texts UNDEFINED. Row order would matter only if a code appeared
// twice, for then the first row would win.
constexpr BaseClassRow PciClassNames[] = {
    {0x00, u"Pre 2.0 device", Subclasses00},
    {0x01, u"Mass Storage Controller", Subclasses01},
    {0x02, u"Network Controller", Subclasses02},
    {0x03, u"Display Controller", Subclasses03},
    {0x04, u"Multimedia Device", Subclasses04},
    {0x05, u"Memory Controller", Subclasses05},
    {0x06, u"Bridge Device", Subclasses06},
    {0x07, u"Simple Communications Controllers", Subclasses07},
    {0x08, u"Base System Peripherals", Subclasses08},
    {0x09, u"Input Devices", Subclasses09},
    {0x0A, u"Docking Stations", Subclasses0A},
    {0x0B, u"Processors", Subclasses0B},
    {0x0C, u"Serial Bus Controllers", Subclasses0C},
    {0x0D, u"Wireless Controllers", Subclasses0D},
    {0x0E, u"Intelligent IO Controllers", Subclasses0E},
    {0x0F, u"Satellite Communications Controllers", Subclasses0F},
    {0x10, u"Encryption/Decryption Controllers", Subclasses10},
    {0x11, u"Data Acquisition & Signal Processing Controllers", Subclasses11},
    {0x12, u"Processing Accelerators", Subclasses12},
    {0x13, u"Non-Essential Instrumentation", Subclasses13},
    {0xFF, u"Device does not fit in any defined classes", SubclassesFF},
    {0x00, nullptr, nullptr}};

}  // namespace

// Runs one search per level and returns at the first miss, so a lower name is not given without
// those above it. 0C0330 is split into 0C, 03 and 30 and gives Serial Bus Controllers, USB and
// xHCI. Names must not be null, as it is written without a check; the texts stored there are
// string literals, not to be freed or changed.
VOID LookupPciClassNames(UINT32 ClassCode, PciClassNameTexts *Names) {
  // Set before the first search, so that the early returns below leave no field unset.
  Names->BaseClass = Names->Subclass = Names->Interface = Undefined;
  // Each cast keeps the low eight bits of the shifted value, so bits 24 to 31 of ClassCode are
  // ignored: 120C0330 is looked up as 0C0330.
  UINT8 base = static_cast<UINT8>(ClassCode >> 16), sub = static_cast<UINT8>(ClassCode >> 8),
        interface = static_cast<UINT8>(ClassCode);
  // The loop stops at a match or at the end row. Which of the two happened has to be read from the
  // name, as the end row's Code 00 may equal the code sought.
  const BaseClassRow *baseRow = PciClassNames;
  while (baseRow->Name != nullptr && baseRow->Code != base) ++baseRow;
  // Must precede the use of Subclasses, which is null in the end row.
  if (baseRow->Name == nullptr) return;
  Names->BaseClass = baseRow->Name;
  const SubclassRow *subRow = baseRow->Subclasses;
  while (subRow->Name != nullptr && subRow->Code != sub) ++subRow;
  // The base name stays in place on this return: 02FF00 gives Network Controller above two
  // UNDEFINED texts.
  if (subRow->Name == nullptr) return;
  Names->Subclass = subRow->Name;
  const InterfaceRow *interfaceRow = subRow->Interfaces;
  while (interfaceRow->Name != nullptr && interfaceRow->Code != interface) ++interfaceRow;
  // A miss needs no action, as the text is already UNDEFINED. An empty name passes this test and
  // replaces it with blank text.
  if (interfaceRow->Name != nullptr) Names->Interface = interfaceRow->Name;
}
