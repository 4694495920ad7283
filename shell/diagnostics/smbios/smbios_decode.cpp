// The decoder of SMBIOS structures: the header, then each type's fields in a fixed order.
#include "smbios_fields.h"

namespace {

using namespace SmbiosNames;

// Prints one SMBIOS structure as text. DecodeSmbiosStructure writes the header, then picks a
// decoder by structure type, and that decoder walks the fields at their fixed offsets through a
// shared SmbiosFields, which holds the table, the structure and the detail level. A field that is
// read directly is tested with Has first, because older or shorter structures end early; later
// additions are also gated on the table version or structure length. Where Words is false, several
// bit fields are printed as a raw number instead of sentences.
void DecodeBios(const SmbiosFields &F) {
  F.String(u"Vendor", 4);
  F.String(u"BiosVersion", 5);
  F.Hex(u"BiosSegment", 6, 2);
  F.String(u"BiosReleaseDate", 8);
  if (F.Has(9, 1)) SmbiosText(u"BiosSize:  %d KB\r\n", (static_cast<UINT32>(F.U8(9)) + 1) * 64);
  if (F.Has(0x0A, 8)) {
    SmbiosText(u"BIOS Characteristics: \r\n");
    F.BitCaptions(BiosCharacteristics, F.U64(0x0A) & 0xFFFFFFFFu);
    SmbiosText(u" Bits 32:47 are reserved for BIOS Vendor\r\n");
    SmbiosText(u" Bits 48:64 are reserved for System Vendor\r\n");
  }
  UINT8 length = F.Structure().Length();
  if (length > 18 && F.Has(0x12, 1)) {
    SmbiosText(u"BIOS Characteristics Extension Byte1:\r\n");
    F.BitCaptions(BiosExtension1, F.U8(0x12));
  }
  if (length > 19 && F.Has(0x13, 1)) {
    SmbiosText(u"BIOS Characteristics Extension Byte2:\r\n");
    // Later versions name more of the bits.
    UINTN named = F.Above(2, 6) ? 5 : F.Above(2, 3) ? 3 : 2;
    F.BitCaptions(BiosExtension2.First(named), F.U8(0x13));
    SmbiosText(u" Bits %d:7 are reserved for future assignment\r\n", static_cast<UINT32>(named));
  }
  if (F.Above(2, 3) && length > 20) {
    F.Decimal(u"SystemBiosMajorRelease", 0x14, 1);
    F.Decimal(u"SystemBiosMinorRelease", 0x15, 1);
    F.Decimal(u"EmbeddedControllerFirmwareMajorRelease", 0x16, 1);
    F.Decimal(u"EmbeddedControllerFirmwareMinorRelease", 0x17, 1);
  }
  if (F.From(3, 1) && length > 24 && F.Has(0x18, 2)) {
    UINT16 size = F.U16(0x18);
    SmbiosText(u"ExtendedBiosSize:  %d %s\r\n", static_cast<UINT32>(size & 0x3FFF), (size >> 14) == 0 ? u"MB" : u"GB");
  }
}

// The UUID is dumped as its 16 raw bytes, from offset 8 up to the wakeup type at 0x18. SKUNumber
// and Family need a later version and a structure longer than 25 bytes, since they start at offset
// 25.
void DecodeSystem(const SmbiosFields &F) {
  F.String(u"Manufacturer", 4);
  F.String(u"ProductName", 5);
  F.String(u"Version", 6);
  F.String(u"SerialNumber", 7);
  F.Dump(u"Uuid", 8, 16);
  if (F.Has(0x18, 1)) F.Value(u"System Wakeup Type:", WakeupTypes, F.U8(0x18));
  if (F.Above(2, 3) && F.Structure().Length() > 25) {
    F.String(u"SKUNumber", 0x19);
    F.String(u"Family", 0x1A);
  }
}

void DecodeBaseBoard(const SmbiosFields &F) {
  F.String(u"Manufacturer", 4);
  F.String(u"ProductName", 5);
  F.String(u"Version", 6);
  F.String(u"SerialNumber", 7);
  // A structure of 8 bytes or fewer ends with the serial number; everything below starts at offset
  // 8 or later.
  if (F.Structure().Length() <= 8) return;
  F.String(u"AssetTag", 8);
  if (F.Has(9, 1)) F.Bits(u"Base Board Feature Flags:", BoardFeatures, F.U8(9));
  F.String(u"LocationInChassis", 0x0A);
  F.Hex(u"ChassisHandle", 0x0B, 2);
  if (F.Has(0x0D, 1)) F.Value(u"Base Board Board Type:", BoardTypes, F.U8(0x0D));
}

// Prints one of the three state bytes, which share a value table; Which tells them apart in the
// output. The offset is tested first so that an absent byte leaves no caption standing alone.
void PrintChassisStatus(const SmbiosFields &F, const CHAR16 *Which, UINTN Offset) {
  if (!F.Has(Offset, 1)) return;
  SmbiosText(u"%s", Which);
  F.ValueHii(SmbiosToken::ChassisStatus, ChassisStates, F.U8(Offset));
}

void DecodeChassis(const SmbiosFields &F) {
  F.String(u"Manufacturer", 4);
  if (F.Has(5, 1)) {
    F.Decimal(u"Type", 5, 1);
    // Bit 7 is the lock flag and not part of the type: 0x83 looks up type 3 and, with Words, adds
    // the lock line.
    F.ValueHii(SmbiosToken::ChassisType, ChassisTypes, F.U8(5) & 0x7F);
    if (F.Words() && (F.U8(5) & 0x80) != 0) SmbiosText(u"Chassis Lock present\r\n");
  }
  F.String(u"Version", 6);
  F.String(u"SerialNumber", 7);
  F.String(u"AssetTag", 8);
  PrintChassisStatus(F, u"Bootup state ", 9);
  PrintChassisStatus(F, u"Power Supply State ", 0x0A);
  PrintChassisStatus(F, u"Thermal state ", 0x0B);
  if (F.Has(0x0C, 1)) {
    SmbiosText(u"Security Status ");
    F.Value(u"System Enclosure or Chassis Security Status: ", ChassisSecurity, F.U8(0x0C));
  }
  // Tables before version 2.3 end with the security status, so the OEM field and what follows are
  // not looked for.
  if (!F.From(2, 3)) return;
  UINT8 length = F.Structure().Length();
  // Each length test here asks whether the field's first byte exists: offset 0x0D is 13, so the
  // length must exceed 13.
  if (length > 13) F.Dump(u"OemDefined", 0x0D, 4);
  if (length > 17) F.Decimal(u"Height", 0x11, 1);
  if (length > 18) F.Decimal(u"NumberofPowerCords", 0x12, 1);
  // The SKU number follows the contained elements.
  if (F.From(2, 7) && F.Has(0x14, 1)) {
    // Byte 0x13 is the number of contained elements and 0x14 the size of one; they begin at 0x15.
    // Two elements of 3 bytes put the SKU number at 0x15 + 6 = 0x1B.
    UINTN at = 0x15 + static_cast<UINTN>(F.U8(0x13)) * F.U8(0x14);
    F.String(u"SKUNumber", at);
  }
}

void DecodeProcessor(const SmbiosFields &F) {
  F.String(u"SocketDesignation", 4);
  if (F.Has(5, 1)) F.Value(u"Processor Type: ", ProcessorTypes, F.U8(5));
  if (F.Has(6, 1)) {
    // 0xFE in the one-byte family says that the real family is the 16-bit value at 0x28. If the
    // version or the length rules that field out, the byte itself is looked up.
    if (F.Above(2, 5) && F.Structure().Length() > 40 && F.U8(6) == 0xFE && F.Has(0x28, 2)) {
      PrintProcessorFamily2(F, F.U16(0x28));
    } else {
      PrintProcessorFamily(F, F.U8(6));
    }
  }
  F.String(u"ProcessorManufacture", 7);
  F.Dump(u"ProcessorId", 8, 8);
  F.String(u"ProcessorVersion", 0x10);
  if (F.Has(0x11, 1)) {
    UINT8 voltage = F.U8(0x11);
    SmbiosText(u"Processor Information -  Voltage:\r\n");
    // Bit 7 chooses between two encodings. When set, the low seven bits are tenths of a volt: 0x8C
    // holds 12 and prints (12/10)V. When clear, bits 0 to 2 each name a supported voltage, so
    // several lines may appear.
    if ((voltage & 0x80) != 0) {
      SmbiosText(u"Processor current voltage = (%d/10)V\r\n", static_cast<UINT32>(voltage & 0x7F));
    } else {
      if ((voltage & 0x01) != 0) SmbiosText(u" 5V is supported\r\n");
      if ((voltage & 0x02) != 0) SmbiosText(u" 3.3V is supported\r\n");
      if ((voltage & 0x04) != 0) SmbiosText(u" 2.9V is supported\r\n");
      for (UINT32 bit = 3; bit <= 6; ++bit)
        if ((voltage & (1u << bit)) != 0) SmbiosText(u"Error, reserved BIT %d must be zero\r\n", bit);
    }
  }
  F.Decimal(u"ExternalClock", 0x12, 2);
  F.Decimal(u"MaxSpeed", 0x14, 2);
  F.Decimal(u"CurrentSpeed", 0x16, 2);
  if (F.Has(0x18, 1)) {
    UINT8 state = F.U8(0x18);
    SmbiosText(u"Processor Status:\r\n");
    const UINT32 reserved[] = {7, 5, 4, 3};
    // Stops at the first reserved bit found, in the order 7, 5, 4, 3, unlike the voltage loop,
    // which reports each one. Bit 6 is left out because it tells whether the socket is populated,
    // and bits 0 to 2 hold the CPU state.
    for (UINT32 bit : reserved) {
      if ((state & (1u << bit)) != 0) {
        SmbiosText(u"Error, reserved BIT %d must be zero\r\n", bit);
        break;
      }
    }
    SmbiosText((state & 0x40) != 0 ? u"CPU Socket Populated\r\n" : u"CPU Socket Unpopulated Bits\r\n");
    static const CHAR16 *const States[] = {u"Unknown\r\n",
                                           u"CPU Enabled\r\n",
                                           u"CPU Disabled by User via BIOS Setup\r\n",
                                           u"CPU Disabled By BIOS (POST Error)\r\n",
                                           u"CPU is Idle, waiting to be enabled\r\n",
                                           u"Reserved\r\n",
                                           u"Reserved\r\n",
                                           u"Others\r\n"};
    // The mask leaves 0 to 7 and the table has eight entries, so any status byte has a text. 0x41
    // prints a populated socket and then CPU Enabled.
    SmbiosText(u"%s", States[state & 7]);
  }
  if (F.Has(0x19, 1)) F.Value(u"Processor Upgrade: ", ProcessorUpgrades, F.U8(0x19));
  F.Hex(u"L1CacheHandle", 0x1A, 2);
  F.Hex(u"L2CacheHandle", 0x1C, 2);
  F.Hex(u"L3CacheHandle", 0x1E, 2);
  UINT8 length = F.Structure().Length();
  if (F.Above(2, 2) && length > 32) {
    F.String(u"SerialNumber", 0x20);
    F.String(u"AssetTag", 0x21);
    F.String(u"PartNumber", 0x22);
  }
  if (F.Above(2, 4) && length > 35) {
    F.Decimal(u"CoreCount", 0x23, 1);
    F.Decimal(u"EnabledCoreCount", 0x24, 1);
    F.Decimal(u"ThreadCount", 0x25, 1);
    if (F.Has(0x26, 2)) F.Bits(u"Processor Characteristics: ", ProcessorCharacteristics, F.U16(0x26));
  }
  // These 16-bit counts are printed in addition to the one-byte counts above, not in their place.
  if (F.From(3, 0) && length > 42) {
    F.Decimal(u"CoreCount2", 0x2A, 2);
    F.Decimal(u"EnabledCoreCount2", 0x2C, 2);
    F.Decimal(u"ThreadCount2", 0x2E, 2);
  }
}

// Used for both the supported and the current interleave, which share one value table; Which
// supplies the word that separates them.
void PrintInterleave(const SmbiosFields &F, const CHAR16 *Which, UINTN Offset) {
  if (!F.Has(Offset, 1)) return;
  SmbiosText(u"%s", Which);
  F.ValueHii(SmbiosToken::InterleaveSupport, Interleaves, F.U8(Offset));
}

// Type is a bit mask, so several names may follow the heading. The controller uses this for the
// types it supports and DecodeMemoryModule for the type of the module itself.
void PrintModuleType(const SmbiosFields &F, UINT16 Type) {
  SmbiosPrint(SmbiosToken::ModuleType);
  F.Bits(u"", ModuleTypes, Type);
}

// Called twice by DecodeMemoryController: for the capabilities at offset 5, and for the enabled
// ones in the byte after the handle list.
void PrintErrorCorrect(const SmbiosFields &F, UINT8 Capability) {
  SmbiosPrint(SmbiosToken::ErrorCorrect);
  F.Bits(u"", ErrorCorrectCapabilities, Capability);
}

void DecodeMemoryController(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.Value(u"Memory Controller Error DetectMethod:", ErrorDetectMethods, F.U8(4));
  if (F.Has(5, 1)) PrintErrorCorrect(F, F.U8(5));
  PrintInterleave(F, u"Support ", 6);
  PrintInterleave(F, u"Current ", 7);
  if (F.Has(8, 1) && F.Has(0x0E, 1)) {
    // Byte 8 is a power of two in megabytes: 0x0A gives 1 << 10 = 1024 MB per slot, and with 4
    // slots 4096 MB in all. The mask keeps the shift below 32, since shifting a 32-bit value
    // further is undefined.
    UINT32 size = 1u << (F.U8(8) & 0x1F), slots = F.U8(0x0E);
    SmbiosText(u"The size of the largest memory module supported (per slot): ");
    SmbiosText(u"%d * %d = %d MB\r\n", 1u, size, size);
    SmbiosText(u"The maximum amount of memory supported by this controller: ");
    SmbiosText(u"%d * %d = %d MB\r\n", slots, size, slots * size);
  }
  if (F.Has(9, 2)) F.Bits(u"Memory Controller Memory Speed:", MemorySpeeds, F.U16(9));
  if (F.Has(0x0B, 2)) PrintModuleType(F, F.U16(0x0B));
  if (F.Has(0x0D, 1)) F.Bits(u"The required voltages for each memory module sockets:\r\n", ModuleVoltages, F.U8(0x0D));
  if (!F.Has(0x0E, 1)) return;
  F.Decimal(u"AssociatedMemorySlotNum", 0x0E, 1);
  UINT8 slots = F.U8(0x0E);
  SmbiosText(u"There are %d Handles controlled by this controller\r\n", static_cast<UINT32>(slots));
  SmbiosText(u"Handles' List controlled by this controller:\r\n");
  // The slot count comes from the table itself, so the Has test ends the list where the structure
  // does, even if the count claims more handles.
  for (UINTN i = 0; i < slots && F.Has(0x0F + 2 * i, 2); ++i)
    SmbiosText(u"Handle%d: 0x%04x\r\n", static_cast<UINT32>(i + 1), static_cast<UINT32>(F.U16(0x0F + 2 * i)));
  // The handle list has two bytes per slot, which moves this byte: with 4 slots it lies at 0x0F +
  // 8 = 0x17.
  UINTN enabled = 0x0F + 2 * static_cast<UINTN>(slots);
  if (F.Has(enabled, 1)) {
    SmbiosText(u"Enabled ");
    PrintErrorCorrect(F, F.U8(enabled));
  }
}

void DecodeMemoryModule(const SmbiosFields &F) {
  F.String(u"SocketDesignation", 4);
  if (F.Has(5, 1)) {
    UINT8 banks = F.U8(5), high = banks >> 4, low = banks & 0x0F;
    SmbiosText(u"Bank Connections:");
    // Each nibble names a bank and 0x0F means no connection. 0x21 prints banks 2 and 1; 0x2F has
    // only its high nibble in use and prints bank 2.
    if (high != 0x0F && low != 0x0F) {
      SmbiosText(u"Banks %d & %d(RAS# %d & %d)\r\n", static_cast<UINT32>(high), static_cast<UINT32>(low),
                 static_cast<UINT32>(high), static_cast<UINT32>(low));
    } else {
      UINT32 bank = high == 0x0F ? low : high;
      SmbiosText(u"Bank %d(RAS# %d)\r\n", bank, bank);
    }
  }
  F.Decimal(u"CurrentSpeed", 6, 1);
  if (F.Has(7, 2)) PrintModuleType(F, F.U16(7));
  // Installed and enabled size use the same byte encoding, so one helper prints both and the word
  // before it tells which is meant.
  if (F.Has(9, 1)) {
    SmbiosText(u"Installed ");
    PrintMemoryModuleSize(F, F.U8(9));
  }
  if (F.Has(0x0A, 1)) {
    SmbiosText(u"Enabled ");
    PrintMemoryModuleSize(F, F.U8(0x0A));
  }
  if (F.Has(0x0B, 1)) F.Bits(u"Memory Module Error Status: ", ModuleErrorStates, F.U8(0x0B));
}

void DecodeCache(const SmbiosFields &F) {
  F.String(u"SocketDesignation", 4);
  if (F.Has(5, 2)) {
    UINT16 configuration = F.U16(5);
    SmbiosText(u"Cache Configuration:\r\n");
    if (!F.Words()) {
      SmbiosText(u"0x%x\n", static_cast<UINT32>(configuration));
    } else {
      static const CHAR16 *const Modes[] = {u"Write Through\r\n", u"Write Back\r\n", u"Varies with Memory Address\r\n",
                                            u"Unknown\r\n"};
      static const CHAR16 *const Locations[] = {u"Internal\r\n", u"External\r\n", u"Reserved\r\n", u"Unknown\r\n"};
      // The 16-bit word is split into mode (bits 8 and 9), enabled (7), location (5 and 6),
      // socketed (3) and level less one (0 to 2). 0x0180 reads as Write Back, Enabled, Internal,
      // Not Socketed, Level 1. The two-bit masks match the four entries of each table.
      SmbiosText(u"Cache Operational Mode: %s", Modes[(configuration >> 8) & 3]);
      SmbiosText((configuration & 0x80) != 0 ? u"Enabled\r\n" : u"Disabled\r\n");
      SmbiosText(u"Location: %s", Locations[(configuration >> 5) & 3]);
      SmbiosText((configuration & 0x08) != 0 ? u"Socketed\r\n" : u"Not Socketed\r\n");
      SmbiosText(u"Level %d\r\n", static_cast<UINT32>((configuration & 7) + 1));
    }
  }
  F.Hex(u"MaximumCacheSize", 7, 2);
  F.Hex(u"InstalledSize", 9, 2);
  F.Hex(u"SupportedSRAMType", 0x0B, 2);
  F.Hex(u"CurrentSRAMType", 0x0D, 2);
  // The current SRAM type appears twice, as the number printed just above and here as the names of
  // its set bits.
  if (F.Has(0x0D, 2)) F.Bits(u"Cache SRAM Type: ", SramTypes, F.U16(0x0D));
  F.Decimal(u"CacheSpeed", 0x0F, 1);
  if (F.Has(0x10, 1)) F.Value(u"Cache Error Correcting Type: ", CacheErrorTypes, F.U8(0x10));
  if (F.Has(0x11, 1)) F.Value(u"Cache System Cache Type:", CacheSystemTypes, F.U8(0x11));
  if (F.Has(0x12, 1)) F.Value(u"Cache Associativity:", CacheAssociativity, F.U8(0x12));
  F.Hex(u"MaximumCacheSize2", 0x13, 4);
  F.Hex(u"InstalledSize2", 0x17, 4);
}

// The internal and external connectors are looked up in the same table; the word printed first
// tells the two apart.
void DecodePort(const SmbiosFields &F) {
  F.String(u"InternalReferenceDesignator", 4);
  if (F.Has(5, 1)) {
    SmbiosText(u"Internal ");
    F.ValueHii(SmbiosToken::PortConnectorType, PortConnectors, F.U8(5));
  }
  F.String(u"ExternalReferenceDesignator", 6);
  if (F.Has(7, 1)) {
    SmbiosText(u"External ");
    F.ValueHii(SmbiosToken::PortConnectorType, PortConnectors, F.U8(7));
  }
  if (F.Has(8, 1)) F.Value(u"Port Type: ", PortTypes, F.U8(8));
}

// What Id means depends on the slot type, so DecodeSlot passes both. The type is named first, then
// the number is printed with the meaning it has for that bus; a type in none of the ranges is
// reported as undefined.
void PrintSlotId(const SmbiosFields &F, UINT8 SlotType, UINT16 Id) {
  SmbiosText(u" Slot Id:");
  F.ValueHii(SmbiosToken::SlotType, SlotTypes, SlotType);
  if (SlotType == 0x04 || SlotType == 0x05) {
    SmbiosText(SlotType == 0x04 ? u" the logical Micro Channel slot number is:" : u" the logical EISA slot number is:");
    if (Id >= 1 && Id <= 14) {
      SmbiosText(u" %d\r\n", static_cast<UINT32>(Id));
    } else {
      SmbiosText(u" error, not 1-15.\r\n");
    }
  } else if (SlotType == 0x07) {
    SmbiosText(u" Identifies the Adapter Number is: %d\r\n", static_cast<UINT32>(Id));
  } else if (SlotType == 0x06 || (SlotType >= 0x0E && SlotType <= 0x12) || (SlotType >= 0xA5 && SlotType <= 0xB6)) {
    SmbiosText(u" the value present in the Slot Number field of the PCI Interrupt Routing table entry that is "
               u"associated with this slot is: %d\r\n",
               static_cast<UINT32>(Id));
  } else {
    SmbiosText(u" undefined Slot Id\r\n");
  }
}

void DecodeSlot(const SmbiosFields &F) {
  F.String(u"SlotDesignation", 4);
  if (F.Has(5, 1)) F.ValueHii(SmbiosToken::SlotType, SlotTypes, F.U8(5));
  if (F.Has(6, 1)) F.Value(u"System Slot Data Bus Width: ", SlotWidths, F.U8(6));
  if (F.Has(7, 1)) F.Value(u"System Slot Current Usage: ", SlotUsages, F.U8(7));
  if (F.Has(8, 1)) F.Value(u"System Slot Length: ", SlotLengths, F.U8(8));
  // The slot type at offset 5 needs no test of its own: a structure that reaches the id at 9 also
  // contains it.
  if (F.Has(9, 2)) PrintSlotId(F, F.U8(5), F.U16(9));
  if (F.Has(0x0B, 1)) F.Bits(u"Slot characteristics 1: ", SlotCharacteristics1, F.U8(0x0B));
  if (F.Has(0x0C, 1)) F.Bits(u"Slot characteristics 2: ", SlotCharacteristics2, F.U8(0x0C));
  if (F.From(2, 6) && F.Structure().Length() >= 14) {
    F.Hex(u"SegmentGroupNum", 0x0D, 2);
    F.Hex(u"BusNum", 0x0F, 1);
    F.Hex(u"DevFuncNum", 0x10, 1);
  }
}

void DecodeOnboardDevices(const SmbiosFields &F) {
  // There is no count field; the two-byte entries run to the end of the structure. A length of 8
  // gives two devices, at offsets 4 and 6.
  for (UINTN at = 4; F.Has(at, 2); at += 2) {
    UINT8 type = F.U8(at);
    // Bit 7 tells enabled from disabled and the other seven bits are the type: 0x83 is an enabled
    // device of type 3.
    SmbiosText((type & 0x80) != 0 ? u"Device Enabled\n" : u"Device Disabled\n");
    F.ValueHii(SmbiosToken::OnboardDeviceType, OnboardDevices, type & 0x7F);
    SmbiosText(u"Description String: ");
    SmbiosText(u"%a\n", F.StringNumber(F.U8(at + 1)));
  }
}

// Serves types 11 and 12, which both consist of a count and the strings themselves.
void DecodeStrings(const SmbiosFields &F) {
  if (!F.Has(4, 1)) return;
  F.Decimal(u"StringCount", 4, 1);
  // SMBIOS numbers strings from 1. The index is wider than the count byte, so a count of 255 ends
  // the loop instead of wrapping round to 0.
  for (UINTN i = 1; i <= F.U8(4); ++i) SmbiosText(u"%a\n", F.StringNumber(i));
}

void DecodeLanguages(const SmbiosFields &F) {
  F.Decimal(u"InstallableLanguages", 4, 1);
  F.Hex(u"Flags", 5, 1);
  // These 15 reserved bytes fill offsets 6 to 0x14, which puts the current language at 0x15.
  F.Dump(u"Reserved", 6, 15);
  F.String(u"CurrentLanguages", 0x15);
}

void DecodeGroup(const SmbiosFields &F) {
  F.String(u"GroupName", 4);
  UINT32 item = 1;
  // Each member has a type byte and a 16-bit handle, and the number of members follows from the
  // length: 11 bytes hold two, at offsets 5 and 8.
  for (UINTN at = 5; F.Has(at, 3); at += 3, ++item) {
    SmbiosText(u"ItemType %d: %d\n", item, static_cast<UINT32>(F.U8(at)));
    SmbiosText(u"ItemHandle %d: %d\n", item, static_cast<UINT32>(F.U16(at + 1)));
  }
}

// Prints the list of supported event types at the end of the event log structure. One test of
// offset 0x16 covers the count at 0x15 as well.
void PrintDescriptors(const SmbiosFields &F) {
  if (!F.Has(0x16, 1)) return;
  F.Decimal(u"NumberOfSupportedLogTypeDescriptors", 0x15, 1);
  F.Decimal(u"LengthOfLogTypeDescriptor", 0x16, 1);
  UINT8 count = F.U8(0x15), size = F.U8(0x16);
  // Two bytes are read from each descriptor, so a smaller size cannot describe one, and a size of
  // 0 would read the same place on every pass.
  if (size < 2) return;
  // The step is the size the table states, so longer descriptors are stepped over properly: size 2
  // and count 3 give offsets 0x17, 0x19 and 0x1B.
  for (UINTN i = 0; i < count && F.Has(0x17 + i * size, 2); ++i) {
    UINTN at = 0x17 + i * size;
    SmbiosText(u"Supported Event Log Type Descriptors %d:\r\n", static_cast<UINT32>(i + 1));
    F.Value(u"System Event Log Type: ", EventLogTypes, F.U8(at));
    F.ValueHii(SmbiosToken::EventLogDataFormat, EventLogDataFormats, F.U8(at + 1));
  }
}

// Returns a status, unlike the other decoders, because it may go on to print the log entries. The
// access method address at 0x10 is printed right after the method at 0x0A that it belongs to,
// ahead of the status byte at 0x0B.
EFI_STATUS DecodeEventLog(const SmbiosFields &F) {
  F.Hex(u"LogAreaLength", 4, 2);
  F.Hex(u"LogHeaderStartOffset", 6, 2);
  F.Hex(u"LogDataStartOffset", 8, 2);
  if (F.Has(0x0A, 1)) {
    UINT8 method = F.U8(0x0A);
    SmbiosText(u"Access method: ");
    if (!F.Words()) {
      SmbiosText(u"0x%x\n", static_cast<UINT32>(method));
    } else if (method <= 4) {
      static const CHAR16 *const Methods[] = {
          u"Indexed I/O: 1 8-bit index port, 1 8-bit data port\r\n",
          u"Indexed I/O: 2 8-bit index ports, 1 8-bit data port\r\n",
          u"Indexed I/O: 1 16-bit index port, 1 8-bit data port\r\n",
          u"Memory-mapped physical 32-bit address\r\n",
          u"Available through General-Purpose NonVolatile Data functions\r\n",
      };
      SmbiosText(u"%s", Methods[method]);
    } else if (method < 0x80) {
      SmbiosText(u"Available for future assignment via this specification\r\n");
    } else {
      SmbiosText(u"BIOS Vendor/OEM-specific\r\n");
    }
  }
  F.Hex(u"AccessMethodAddress", 0x10, 4);
  if (F.Has(0x0B, 1)) {
    UINT8 state = F.U8(0x0B);
    SmbiosText(u"Log Status: ");
    if (!F.Words()) {
      SmbiosText(u"0x%x\n", static_cast<UINT32>(state));
    } else {
      // Bits 0 and 1 are independent: 0x01 is a valid log with room left, 0x03 a valid log that is
      // full. The other six bits are mentioned only when one of them is set.
      SmbiosText((state & 1) != 0 ? u"Log area valid\r\n" : u"Log area invalid\r\n");
      SmbiosText((state & 2) != 0 ? u"Log area full\r\n" : u"Log area not full\r\n");
      if ((state & 0xFC) != 0) SmbiosText(u"Reserved bits 2:7 are not zero - 0x%x\r\n", static_cast<UINT32>(state));
    }
  }
  F.Hex(u"LogChangeToken", 0x0C, 4);
  if (F.Has(0x14, 1)) {
    UINT8 format = F.U8(0x14);
    SmbiosText(u"Log Header Format: \r\n");
    if (!F.Words()) {
      SmbiosText(u"0x%x\n", static_cast<UINT32>(format));
    } else if (format == 0) {
      SmbiosText(u"No Header\r\n");
    } else if (format == 1) {
      SmbiosText(u"Type 1 log header\r\n");
    } else if (format >= 0x80) {
      SmbiosText(u"BIOS vendor or OEM-specific format\r\n");
    } else {
      SmbiosText(u"Available for future assignment via this specification\r\n");
    }
  }
  PrintDescriptors(F);
  // In the raw form the decoder stops at the structure; the log it describes is printed only with
  // Words.
  if (!F.Words()) return EFI_SUCCESS;
  return PrintEventLog(F);
}

// Both capacity fields are printed as stored, the 4-byte one and the later 8-byte one; nothing
// here chooses between them.
void DecodePhysicalArray(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.Value(u"Physical Memory Array Location: ", ArrayLocations, F.U8(4));
  if (F.Has(5, 1)) F.Value(u"Physical Memory Array Use: ", ArrayUses, F.U8(5));
  if (F.Has(6, 1)) F.Value(u"Physical Memory Array Error Correction Types: ", ArrayErrorCorrections, F.U8(6));
  F.Hex(u"MaximumCapacity", 7, 4);
  F.Hex(u"MemoryErrorInformationHandle", 0x0B, 2);
  F.Hex(u"NumberOfMemoryDevices", 0x0D, 2);
  F.Hex(u"ExtendedMaximumCapacity", 0x0F, 8);
}

void DecodeMemoryDevice(const SmbiosFields &F) {
  F.Hex(u"MemoryArrayHandle", 4, 2);
  F.Hex(u"MemoryErrorInformationHandle", 6, 2);
  F.Decimal(u"TotalWidth", 8, 2);
  F.Decimal(u"DataWidth", 0x0A, 2);
  F.Decimal(u"Size", 0x0C, 2);
  if (F.Has(0x0E, 1)) F.Value(u"Memory Device - Form Factor: ", FormFactors, F.U8(0x0E));
  F.Hex(u"DeviceSet", 0x0F, 1);
  F.String(u"DeviceLocator", 0x10);
  F.String(u"BankLocator", 0x11);
  if (F.Has(0x12, 1)) F.Value(u"Memory Device - Type: ", DeviceTypes, F.U8(0x12));
  if (F.Has(0x13, 2)) F.Bits(u"Memory Device - Type Detail: ", TypeDetails, F.U16(0x13));
  F.Hex(u"Speed", 0x15, 2);
  F.String(u"Manufacturer", 0x17);
  F.String(u"SerialNumber", 0x18);
  F.String(u"AssetTag", 0x19);
  F.String(u"PartNumber", 0x1A);
  // The tests below compare this length with the field offsets in decimal: Attributes lies at
  // 0x1B, which is 27, so the length must exceed 27.
  UINT8 length = F.Structure().Length();
  if (F.Above(2, 5) && length > 27) F.Hex(u"Attributes", 0x1B, 1);
  if (F.Above(2, 6) && length > 28) {
    F.Hex(u"ExtendedSize", 0x1C, 4);
    F.Decimal(u"ConfiguredMemoryClockSpeed", 0x20, 2);
  }
  if (F.From(2, 8) && length >= 35) {
    F.Decimal(u"MinimumVoltage", 0x22, 2);
    F.Decimal(u"MaximumVoltage", 0x24, 2);
    F.Decimal(u"ConfiguredVoltage", 0x26, 2);
  }
}

// The three bytes after the header are the same in the 32-bit and 64-bit memory error structures,
// so both decoders start here.
void PrintMemoryErrorKind(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.ValueHii(SmbiosToken::MemoryErrorType, MemoryErrorTypes, F.U8(4));
  if (F.Has(5, 1)) F.ValueHii(SmbiosToken::ErrorGranularity, ErrorGranularities, F.U8(5));
  if (F.Has(6, 1)) F.ValueHii(SmbiosToken::ErrorOperation, ErrorOperations, F.U8(6));
}

void DecodeMemoryError32(const SmbiosFields &F) {
  PrintMemoryErrorKind(F);
  F.Hex(u"VendorSyndrome", 7, 4);
  F.Hex(u"MemoryArrayErrorAddress", 0x0B, 4);
  F.Hex(u"DeviceErrorAddress", 0x0F, 4);
  F.Hex(u"ErrorResolution", 0x13, 4);
}

// Same fields as DecodeMemoryError32, but the two addresses take 8 bytes instead of 4. That moves
// the device address from 0x0F to 0x13 and the resolution from 0x13 to 0x1B.
void DecodeMemoryError64(const SmbiosFields &F) {
  PrintMemoryErrorKind(F);
  F.Hex(u"VendorSyndrome", 7, 4);
  F.Hex(u"MemoryArrayErrorAddress", 0x0B, 8);
  F.Hex(u"DeviceErrorAddress", 0x13, 8);
  F.Hex(u"ErrorResolution", 0x1B, 4);
}

void DecodeArrayMappedAddress(const SmbiosFields &F) {
  F.Hex(u"StartingAddress", 4, 4);
  F.Hex(u"EndingAddress", 8, 4);
  F.Hex(u"MemoryArrayHandle", 0x0C, 2);
  F.Hex(u"PartitionWidth", 0x0E, 1);
  // The 8-byte addresses are printed as well as the 4-byte ones above, not instead of them.
  if (F.Above(2, 6)) {
    F.Hex(u"ExtendedStartingAddress", 0x0F, 8);
    F.Hex(u"ExtendedEndingAddress", 0x17, 8);
  }
}

// Differs from DecodeArrayMappedAddress in the second handle and the three position bytes, which
// is why the extended addresses begin at 0x13 here and at 0x0F there.
void DecodeDeviceMappedAddress(const SmbiosFields &F) {
  F.Hex(u"StartingAddress", 4, 4);
  F.Hex(u"EndingAddress", 8, 4);
  F.Hex(u"MemoryDeviceHandle", 0x0C, 2);
  F.Hex(u"MemoryArrayMappedAddressHandle", 0x0E, 2);
  F.Hex(u"PartitionRowPosition", 0x10, 1);
  F.Hex(u"InterleavePosition", 0x11, 1);
  F.Hex(u"InterleavedDataDepth", 0x12, 1);
  if (F.Above(2, 6)) {
    F.Hex(u"ExtendedStartingAddress", 0x13, 8);
    F.Hex(u"ExtendedEndingAddress", 0x1B, 8);
  }
}

void DecodePointingDevice(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.Value(u"Pointing Device - Type: ", PointingTypes, F.U8(4));
  if (F.Has(5, 1)) F.Value(u"Pointing Device - Interface:", PointingInterfaces, F.U8(5));
  F.Decimal(u"NumberOfButtons", 6, 1);
}

void DecodeBattery(const SmbiosFields &F) {
  F.String(u"Location", 4);
  F.String(u"Manufacturer", 5);
  F.String(u"ManufactureDate", 6);
  F.String(u"SerialNumber", 7);
  F.String(u"DeviceName", 8);
  if (F.Has(9, 1)) F.Value(u"Portable Battery - Device Chemistry:", BatteryChemistries, F.U8(9));
  F.Hex(u"DeviceCapacity", 0x0A, 2);
  F.Hex(u"DesignVoltage", 0x0C, 2);
  F.String(u"SBDSVersionNumber", 0x0E);
  F.Hex(u"MaximumErrorInBatteryData", 0x0F, 1);
  F.Hex(u"SBDSSerialNumber", 0x10, 2);
  if (F.Has(0x12, 2)) {
    UINT16 date = F.U16(0x12);
    SmbiosText(u"SBDS Manufacture Date: ");
    // The date is packed as day in bits 0 to 4, month in bits 5 to 8 and years since 1980 above
    // them. 0x2C6F holds 15, 3 and 22 and prints 15/03/2002, day first.
    SmbiosText(u"%02d/%02d/%4d\r\n", static_cast<UINT32>(date & 0x1F), static_cast<UINT32>((date >> 5) & 0x0F),
               static_cast<UINT32>(1980 + (date >> 9)));
  }
  F.String(u"SBDSDeviceChemistry", 0x14);
  F.Hex(u"DesignCapacityMultiplier", 0x15, 1);
  F.Hex(u"OEMSpecific", 0x16, 4);
}

void DecodeSystemReset(const SmbiosFields &F) {
  if (F.Has(4, 1)) {
    UINT8 capabilities = F.U8(4);
    SmbiosText(u"System Reset Capabilities: ");
    if (!F.Words()) {
      SmbiosText(u"0x%x\n", static_cast<UINT32>(capabilities));
    } else {
      static const CHAR16 *const Options[] = {u"Reserved\r\n", u"Operating System\r\n", u"System Utilities\r\n",
                                              u"Do not reboot\r\n"};
      if ((capabilities & 0xC0) != 0) SmbiosText(u"Bits 7:6 are reserved bits, must be zero\r\n");
      SmbiosText((capabilities & 0x20) != 0 ? u"System contains a watchdog timer\r\n"
                                            : u"System does not contain a watchdog timer\r\n");
      // The two boot options are two-bit fields with the same meanings, so they share one table.
      // 0x2B has the watchdog bit set, 1 (Operating System) in both bits 3 to 4 and bits 1 to 2,
      // and the reset enabled by the user.
      SmbiosText(u"Boot Option on Limit: %s", Options[(capabilities >> 3) & 3]);
      SmbiosText(u"Boot Option :%s", Options[(capabilities >> 1) & 3]);
      SmbiosText((capabilities & 1) != 0 ? u"The system reset is enabled by the user\r\n"
                                         : u"The system reset is disabled by the user\r\n");
    }
  }
  F.Hex(u"ResetCount", 5, 2);
  F.Hex(u"ResetLimit", 7, 2);
  F.Hex(u"TimerInterval", 9, 2);
  F.Hex(u"Timeout", 0x0B, 2);
}

void DecodeHardwareSecurity(const SmbiosFields &F) {
  if (!F.Has(4, 1)) return;
  UINT8 settings = F.U8(4);
  SmbiosText(u"Hardware Security Settings: \r\n");
  if (!F.Words()) {
    SmbiosText(u"0x%x\n", static_cast<UINT32>(settings));
    return;
  }
  static const CHAR16 *const States[] = {u"Disabled\r\n", u"Enabled\r\n", u"Not Implemented\r\n", u"Unknown\r\n"};
  // One byte holds four two-bit states, highest first, and the mask keeps each index within the
  // four texts. 0x49 reads as Enabled, Disabled, Not Implemented, Enabled.
  SmbiosText(u"Power-on Password Status: %s", States[(settings >> 6) & 3]);
  SmbiosText(u"Keyboard Password Status: %s", States[(settings >> 4) & 3]);
  SmbiosText(u"Administrator Password Status: %s", States[(settings >> 2) & 3]);
  SmbiosText(u"Front Panel Reset Status: %s", States[settings & 3]);
}

// SMBIOS stores these values in BCD, so hexadecimal output already reads as the decimal number:
// 0x12 is month 12.
void DecodePowerControls(const SmbiosFields &F) {
  F.Hex(u"NextScheduledPowerOnMonth", 4, 1);
  F.Hex(u"NextScheduledPowerOnDayOfMonth", 5, 1);
  F.Hex(u"NextScheduledPowerOnHour", 6, 1);
  F.Hex(u"NextScheduledPowerOnMinute", 7, 1);
  F.Hex(u"NextScheduledPowerOnSecond", 8, 1);
}

// Voltage, temperature and current probes share their layout.
void DecodeProbe(const SmbiosFields &F, const CHAR16 *StatusCaption, const CHAR16 *LocationCaption,
                 SmbiosValueTable Locations, bool LocationFirst) {
  F.String(u"Description", 4);
  if (F.Has(5, 1)) {
    // One byte carries both values, the location in the low five bits and the status in the high
    // three: 0x67 is status 3 at location 7. LocationFirst changes only the order of the two
    // lines.
    UINT8 both = F.U8(5);
    if (LocationFirst) F.Value(LocationCaption, Locations, both & 0x1F);
    F.Value(StatusCaption, ProbeStates, both >> 5);
    if (!LocationFirst) F.Value(LocationCaption, Locations, both & 0x1F);
  }
  F.Hex(u"MaximumValue", 6, 2);
  F.Hex(u"MinimumValue", 8, 2);
  F.Hex(u"Resolution", 0x0A, 2);
  F.Hex(u"Tolerance", 0x0C, 2);
  F.Hex(u"Accuracy", 0x0E, 2);
  F.Hex(u"OEMDefined", 0x10, 4);
  F.Hex(u"NominalValue", 0x14, 2);
}

void DecodeCoolingDevice(const SmbiosFields &F) {
  F.Hex(u"TemperatureProbeHandle", 4, 2);
  if (F.Has(6, 1)) {
    // Split like the probe byte, with the status in the high three bits, so the status names of
    // the probes are reused; the low five bits are the cooling type.
    UINT8 both = F.U8(6);
    F.Value(u"Cooling Device - Status: ", ProbeStates, both >> 5);
    F.Value(u"Cooling Device - Type: ", CoolingTypes, both & 0x1F);
  }
  F.Hex(u"CoolingUnitGroup", 7, 1);
  F.Hex(u"OEMDefined", 8, 4);
  F.Hex(u"NominalSpeed", 0x0C, 2);
  if (F.Above(2, 6) && F.Structure().Length() > 14) F.String(u"Description", 0x0E);
}

void DecodeRemoteAccess(const SmbiosFields &F) {
  F.String(u"ManufacturerName", 4);
  if (!F.Has(5, 1)) return;
  UINT8 connections = F.U8(5);
  SmbiosText(u"Connections: ");
  if (!F.Words()) {
    SmbiosText(u"0x%x\n", static_cast<UINT32>(connections));
    return;
  }
  // Ends the caption line only in the worded form; the raw number above stays on the same line as
  // its caption.
  SmbiosText(u"\r\n");
  if ((connections & 0xFC) != 0) SmbiosText(u"Bits 7:2 are reserved bits, must be zero\r\n");
  // The two directions are separate bits, so each gets its own line: 0x01 means inbound enabled
  // and outbound disabled.
  SmbiosText((connections & 2) != 0 ? u"Outbound Connection Enabled\r\n" : u"Outbound Connection Disabled\r\n");
  SmbiosText((connections & 1) != 0 ? u"Inbound Connection Enabled\r\n" : u"Inbound Connection Disabled\r\n");
}

void DecodeBootInformation(const SmbiosFields &F) {
  F.Dump(u"Reserved", 4, 6);
  if (F.Has(0x0A, 1)) F.Value(u"System Boot Status: ", BootStates, F.U8(0x0A));
}

void DecodeManagementDevice(const SmbiosFields &F) {
  F.String(u"Description", 4);
  if (F.Has(5, 1)) F.Value(u"Management Device Type:", ManagementDeviceTypes, F.U8(5));
  F.Hex(u"Address", 6, 4);
  if (F.Has(0x0A, 1)) F.Value(u"Management Device - Address Type:", ManagementAddressTypes, F.U8(0x0A));
}

// The three handles are printed as numbers; the structures they refer to are not looked up here.
void DecodeManagementComponent(const SmbiosFields &F) {
  F.String(u"Description", 4);
  F.Hex(u"ManagementDeviceHandle", 5, 2);
  F.Hex(u"ComponentHandle", 7, 2);
  F.Hex(u"ThresholdHandle", 9, 2);
}

void DecodeThresholds(const SmbiosFields &F) {
  F.Hex(u"LowerThresholdNonCritical", 4, 2);
  F.Hex(u"UpperThresholdNonCritical", 6, 2);
  F.Hex(u"LowerThresholdCritical", 8, 2);
  F.Hex(u"UpperThresholdCritical", 0x0A, 2);
  F.Hex(u"LowerThresholdNonRecoverable", 0x0C, 2);
  F.Hex(u"UpperThresholdNonRecoverable", 0x0E, 2);
}

void DecodeMemoryChannel(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.Value(u"Memory Channel Type:", ChannelTypes, F.U8(4));
  F.Hex(u"MaximumChannelLoad", 5, 1);
  F.Hex(u"MemoryDeviceCount", 6, 1);
  if (!F.Has(6, 1)) return;
  // Each device takes three bytes, a load and a 16-bit handle: the second one has its load at 10
  // and its handle at 11. Has ends the loop early when the count at 6 promises more than the
  // structure holds.
  for (UINTN i = 0; i < F.U8(6) && F.Has(7 + 3 * i, 3); ++i) {
    SmbiosText(u"Memory Device %d:\r\n", static_cast<UINT32>(i + 1));
    SmbiosText(u"Device Load: 0x%02x,", static_cast<UINT32>(F.U8(7 + 3 * i)));
    SmbiosText(u"Device Handle: 0x%04x\r\n", static_cast<UINT32>(F.U16(8 + 3 * i)));
  }
}

void DecodeIpmi(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.Value(u"BMC Interface Type:", BmcInterfaces, F.U8(4));
  F.Hex(u"IPMISpecificationRevision", 5, 1);
  F.Hex(u"I2CSlaveAddress", 6, 1);
  F.Hex(u"NVStorageDeviceAddress", 7, 1);
  F.Hex(u"BaseAddress", 8, 8);
}

void DecodePowerSupply(const SmbiosFields &F) {
  F.Hex(u"PowerUnitGroup", 4, 1);
  F.String(u"Location", 5);
  F.String(u"DeviceName", 6);
  F.String(u"Manufacturer", 7);
  F.String(u"SerialNumber", 8);
  F.String(u"AssetTagNumber", 9);
  F.String(u"ModelPartNumber", 0x0A);
  F.String(u"RevisionLevel", 0x0B);
  F.Hex(u"MaxPowerCapacity", 0x0C, 2);
  if (F.Has(0x0E, 2)) {
    UINT16 characteristics = F.U16(0x0E);
    SmbiosText(u"Power Supply Characteristics: \r\n");
    if (!F.Words()) {
      SmbiosText(u"0x%x\n", static_cast<UINT32>(characteristics));
    } else {
      static const CHAR16 *const Types[] = {u"Reserved", u"Other",   u"Unknown",   u"Linear",   u"Switching",
                                            u"Battery",  u"UPS",     u"Converter", u"Regulator"};
      static const CHAR16 *const States[] = {u"Reserved", u"Other", u"Unknown", u"OK", u"Non-critical", u"Critical"};
      static const CHAR16 *const Ranges[] = {u"Reserved",   u"Other",      u"Unknown",       u"Manual",
                                             u"Auto-switch", u"Wide range", u"Not applicable"};
      // Type is in bits 10 to 13, status in 7 to 9 and voltage switching in 3 to 6. 0x11A2 gives
      // 4, 3 and 4: Switching, OK, Auto-switch, and its low bits say plugged in, present and not
      // hot replaceable.
      UINT16 type = (characteristics >> 10) & 0x0F, state = (characteristics >> 7) & 7,
             range = (characteristics >> 3) & 0x0F;
      if ((characteristics & 0xC000) != 0) SmbiosText(u"Bits 15:14 are reserved bits, must be zero\r\n");
      // The fields can hold more values than the tables have entries, 16 against 9 for the type,
      // so each index is checked and the rest read as Reserved.
      SmbiosText(u"Type - %s\r\n", type < 9 ? Types[type] : u"Reserved");
      SmbiosText(u" Status - %s\r\n", state < 6 ? States[state] : u"Reserved");
      SmbiosText(u"Input Voltage Range Switching - %s\r\n", range < 7 ? Ranges[range] : u"Reserved");
      SmbiosText((characteristics & 4) != 0 ? u"Power supply is unplugged from the wall\r\n"
                                            : u"Power supply is plugged in the wall\r\n");
      SmbiosText((characteristics & 2) != 0 ? u"Power supply is present\r\n" : u"Power supply is not present\r\n");
      SmbiosText((characteristics & 1) != 0 ? u"Power supply is hot replaceable\r\n"
                                            : u"Power supply is not hot replaceable\r\n");
    }
  }
  F.Hex(u"InputVoltageProbeHandle", 0x10, 2);
  F.Hex(u"CoolingDeviceHandle", 0x12, 2);
  F.Hex(u"InputCurrentProbeHandle", 0x14, 2);
}

void DecodeAdditionalInformation(const SmbiosFields &F) {
  if (!F.Has(4, 1)) return;
  F.Hex(u"NumberOfAdditionalInformationEntries", 4, 1);
  UINTN at = 5;
  // Entries differ in length, so the offset is carried along instead of computed from i. Has with
  // 5 makes sure the fixed part of an entry, including its length byte, can be read.
  for (UINTN i = 0; i < F.U8(4) && F.Has(at, 5); ++i) {
    UINT8 size = F.U8(at);
    // An entry shorter than its own header, or running past the structure, ends the list.
    if (size < 5 || !F.Has(at, size)) break;
    SmbiosText(u"Entry Length: 0x%x\r\n", static_cast<UINT32>(size));
    SmbiosText(u"Referenced Handle: 0x%x\r\n", static_cast<UINT32>(F.U16(at + 1)));
    SmbiosText(u"Referenced Offset: 0x%x\r\n", static_cast<UINT32>(F.U8(at + 3)));
    F.String(u"String", at + 4);
    // Whatever follows the 5-byte fixed part is the value: an entry of 7 bytes dumps 2.
    F.Dump(u"Value", at + 5, size - 5);
    // The length check above guarantees a step of at least 5, so the loop moves forward on every
    // pass.
    at += size;
  }
}

void DecodeOnboardDeviceExtended(const SmbiosFields &F) {
  F.String(u"ReferenceDesignation", 4);
  // Uses the same type table as DecodeOnboardDevices, so bit 7 is masked off here as well before
  // the lookup.
  if (F.Has(5, 1)) F.ValueHii(SmbiosToken::OnboardDeviceType, OnboardDevices, F.U8(5) & 0x7F);
  F.Hex(u"DeviceTypeInstance", 6, 1);
  F.Hex(u"SegmentGroupNum", 7, 2);
  F.Hex(u"BusNum", 9, 1);
  F.Hex(u"DevFuncNum", 0x0A, 1);
}

void DecodeHostInterface(const SmbiosFields &F) {
  if (F.Has(4, 1)) F.Value(u"MC Host Interface Type:", HostInterfaces, F.U8(4));
}

void DecodeTpm(const SmbiosFields &F) {
  F.Dump(u"VendorID", 4, 4);
  F.Hex(u"MajorSpecVersion", 8, 1);
  F.Hex(u"MinorSpecVersion", 9, 1);
  F.Hex(u"FirmwareVersion1", 0x0A, 4);
  F.Hex(u"FirmwareVersion2", 0x0E, 4);
  F.String(u"Description", 0x12);
  // The characteristics take all 8 bytes from 0x13 to 0x1A, and the OEM field follows at 0x1B.
  if (F.Has(0x13, 8)) {
    UINT64 characteristics = F.U64(0x13);
    SmbiosText(u"TPM Device Characteristics: \r\n");
    if (!F.Words()) {
      SmbiosText(u"0x%lx\n", characteristics);
    } else {
      // The flags are tested one by one, so several lines may be printed: 0x18 names both the
      // firmware update and the platform software. Bits 0 and 1 share a single line, as do all
      // those from 6 up.
      if ((characteristics & 3) != 0) SmbiosText(u"Reserved bit\r\n");
      if ((characteristics & 4) != 0) SmbiosText(u"TPM Device Characteristics Not Supported\r\n");
      if ((characteristics & 8) != 0) SmbiosText(u"Family configurable via firmware update\r\n");
      if ((characteristics & 0x10) != 0) SmbiosText(u"Family configurable via platform software support\r\n");
      if ((characteristics & 0x20) != 0) SmbiosText(u"Family configurable via OEM proprietary mechanism\r\n");
      if ((characteristics >> 6) != 0) SmbiosText(u"Bits 6:63 are reserved\r\n");
    }
  }
  F.Hex(u"OemDefined", 0x1B, 4);
}

}  // namespace

// Entry point for one structure. A level below SHOW_OUTLINE prints nothing, SHOW_OUTLINE stops
// after the type, length and handle, and higher levels go on to the fields. The result is
// EFI_SUCCESS except where the event log decoder returns a status of its own.
EFI_STATUS DecodeSmbiosStructure(const SmbiosTable &Table, const SmbiosStructure &Structure, UINT8 Level) {
  if (Level < SHOW_OUTLINE) return EFI_SUCCESS;
  SmbiosFields F(Table, Structure, Level);
  SmbiosPrint(SmbiosToken::StructureType);
  CHAR16 name[SmbiosValueNameRoom];
  LookupValueName(StructureTypes, Structure.Type(), name);
  SmbiosText(u"%s", name);
  SmbiosPrint(SmbiosToken::FormattedLength, static_cast<UINT32>(Structure.Length()));
  SmbiosPrint(SmbiosToken::StructureHandle, static_cast<UINT32>(Structure.Handle()));
  if (Level == SHOW_OUTLINE) return EFI_SUCCESS;
  // A new type needs its case here as well as a decoder, or it falls to the default and is
  // reported as undefined, still with success.
  switch (Structure.Type()) {
    case 0: DecodeBios(F); break;
    case 1: DecodeSystem(F); break;
    case 2: DecodeBaseBoard(F); break;
    case 3: DecodeChassis(F); break;
    case 4: DecodeProcessor(F); break;
    case 5: DecodeMemoryController(F); break;
    case 6: DecodeMemoryModule(F); break;
    case 7: DecodeCache(F); break;
    case 8: DecodePort(F); break;
    case 9: DecodeSlot(F); break;
    case 10: DecodeOnboardDevices(F); break;
    case 11:
    case 12: DecodeStrings(F); break;
    case 13: DecodeLanguages(F); break;
    case 14: DecodeGroup(F); break;
    case 15: return DecodeEventLog(F);
    case 16: DecodePhysicalArray(F); break;
    case 17: DecodeMemoryDevice(F); break;
    case 18: DecodeMemoryError32(F); break;
    case 19: DecodeArrayMappedAddress(F); break;
    case 20: DecodeDeviceMappedAddress(F); break;
    case 21: DecodePointingDevice(F); break;
    case 22: DecodeBattery(F); break;
    case 23: DecodeSystemReset(F); break;
    case 24: DecodeHardwareSecurity(F); break;
    case 25: DecodePowerControls(F); break;
    case 26:
      // The one probe type that prints its location before its status; types 28 and 29 pass false.
      DecodeProbe(F, u"Voltage Probe - Status:", u"Voltage Probe - Location:", VoltageLocations, true);
      break;
    case 27: DecodeCoolingDevice(F); break;
    case 28:
      DecodeProbe(F, u"Temperature Probe - Status:", u"Voltage Probe - Location:", TemperatureLocations, false);
      break;
    case 29:
      // Current probes take their location names from the table for voltage probes.
      DecodeProbe(F, u"Electrical Current Probe - Status:", u"Electrical Current Probe - Location:", VoltageLocations,
                  false);
      break;
    case 30: DecodeRemoteAccess(F); break;
    case 31: SmbiosText(u"This structure is Type31, reserved by BIS (Boot Integrity Services)\r\n"); break;
    case 32: DecodeBootInformation(F); break;
    case 33: DecodeMemoryError64(F); break;
    case 34: DecodeManagementDevice(F); break;
    case 35: DecodeManagementComponent(F); break;
    case 36: DecodeThresholds(F); break;
    case 37: DecodeMemoryChannel(F); break;
    case 38: DecodeIpmi(F); break;
    case 39: DecodePowerSupply(F); break;
    case 40: DecodeAdditionalInformation(F); break;
    case 41: DecodeOnboardDeviceExtended(F); break;
    case 42: DecodeHostInterface(F); break;
    case 43: DecodeTpm(F); break;
    // Types 126 and 127 get a message and no field output. The end-of-table mark does not stop
    // anything here; this function handles the single structure it was given.
    case 126: SmbiosPrint(SmbiosToken::Inactive); break;
    case 127: SmbiosPrint(SmbiosToken::EndOfTable); break;
    default: SmbiosPrint(SmbiosToken::TypeUndefined); break;
  }
  return EFI_SUCCESS;
}
