// The diagnostic command set: its string tokens, its HII handle and its command kit.
#pragma once
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/command_kit.h"

namespace DebugToken {
constexpr UINT16 UnknownFlag = 522;       // "%H%s%N: Unknown flag - '%H%s%N'\r\n"
constexpr UINT16 BadFlagValue = 523;      // "%H%s%N: Bad value - '%H%s%N' for flag - '%H%s%N'\r\n"
constexpr UINT16 DuplicateFlag = 524;     // "%H%s%N: Duplicate flag - '%H%s%N'\r\n"
constexpr UINT16 MissingFlagValue = 525;  // "%H%s%N: Missing argument for flag - '%H%s%N'\r\n"
constexpr UINT16 TooFewArguments = 526;   // "%H%s%N: Too few arguments.\r\n"
constexpr UINT16 TooManyArguments = 527;  // "%H%s%N: Too many arguments.\r\n"
constexpr UINT16 NoRootBridge = 528;      // "%H%s%N: Protocol - PciRootBridgeIo not found.\r\n"
constexpr UINT16 RootBridgeAccess = 529;  // "%H%s%N: Problem accessing the data using Protocol - PciRootBridgeIo\r\n"
constexpr UINT16 InvalidArgument = 530;   // "%H%s%N: Invalid argument - '%H%s%N'\r\n"
constexpr UINT16 NotHexadecimal = 531;    // "%H%s%N: Invalid parameter - '%H%s%N'. Must be hexadecimal.\r\n"
constexpr UINT16 FlagsConflict = 532;     // "%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"
constexpr UINT16 NoMemory = 533;          // "%H%s%N: Memory allocation was not successful.\r\n"
constexpr UINT16 NoProtocolOnMapping = 534;  // "%H%s%N: Mapped device '%B%s%N' does not have protocol %B%s%N\r\n"
constexpr UINT16 CannotOpenFile = 535;    // "%H%s%N: Cannot open file - '%H%s%N'\r\n"
constexpr UINT16 CannotDeleteFile = 536;  // "%H%s%N: Cannot delete file - '%H%s%N'\r\n"
constexpr UINT16 FileIsDirectory = 538;   // "%H%s%N: The file '%H%s%N' is a directory.\r\n"
constexpr UINT16 SfoHeader = 539;         // "ShellCommand,\"%s\"\r\n"
constexpr UINT16 OpenFailedWith = 540;   // "Unable to open file on '%B%s%N' with: %r.\r\n"
constexpr UINT16 FileNotFound = 541;      // "%H%s%N: File not found - '%H%s%N'\r\n"
constexpr UINT16 DirectoryNotPermitted = 542;  // "%H%s%N: Directories are not permitted - '%H%s%N'\r\n"
constexpr UINT16 NoValidSize = 543;       // "%H%s%N: A valid size must be specified\r\n"
constexpr UINT16 FileNotSpecified = 544;  // "%H%s%N: File not specified\r\n"
constexpr UINT16 WriteError = 545;        // "%H%s%N: Write file error - '%H%s%N'\r\n"
constexpr UINT16 ReadError = 546;         // "%H%s%N: Read file error - '%H%s%N'\r\n"
constexpr UINT16 VolumeFull = 547;        // "%H%s%N: The volume is full\r\n"
constexpr UINT16 SizeNotChanged = 548;    // "%H%s%N: Unable to change size on '%B%s%N'\r\n"
constexpr UINT16 SizeChanged = 549;       // "Size changed on '%B%s%N'.\r\n"
constexpr UINT16 BlocksRead = 550;        // "LBA %016LX Size %08x bytes BlkIo %0x\r\n"
constexpr UINT16 DifferenceNumber = 551;  // "Difference #% 2u:\r\n"
constexpr UINT16 EndOfFileMark = 552;     // " <EOF>"
constexpr UINT16 Differences = 553;       // "[difference(s) encountered] \r\n"
constexpr UINT16 NoDifferences = 554;     // "[no differences encountered]\r\n"
constexpr UINT16 ModeNotChanged = 555;    // "%H%s%N: Unable to change the mode.\r\n"
constexpr UINT16 NoMatchingMode = 556;    // "%H%s%N: No matching mode found to set\r\n"
constexpr UINT16 ModeListTitle = 557;     // "Available modes for console output device.\r\n"
constexpr UINT16 ModeLine = 558;          // "  Col % 5d Row % 5d  %c\r\n"
constexpr UINT16 NoMemoryMap = 559;       // "%H%s%N: Unable to get memory map\r\n"
constexpr UINT16 MemoryMapTitle = 560;    // "Type       Start            End ..."
constexpr UINT16 MemoryMapEntry = 561;    // "% -10s %016LX-%016LX %016LX %016LX\r\n"
constexpr UINT16 MemoryMapOtherEntry = 562;  // "%08x   %016LX-%016LX %016LX %016LX\r\n"
constexpr UINT16 MemoryMapSummary = 563;  // the pages and bytes of the fourteen named types
constexpr UINT16 MemoryMapOtherTotal = 564;  // "  %08x  : %,14ld Pages (%,ld Bytes)\r\n"
constexpr UINT16 MemoryMapTotal = 565;    // "Total Memory: %,14ld MB (%,ld Bytes)"
constexpr UINT16 SfoMemoryMapEntry = 566; // MemoryMap: name, start, end, pages, attributes
constexpr UINT16 SfoMemoryMapSummary = 567;  // MemoryMapSummary: sixteen byte counts
constexpr UINT16 CannotCompress = 568;    // "Unable to compress: %r.\r\n"
constexpr UINT16 CannotDecompress = 569;  // "Unable to decompress: %r.\r\n"
constexpr UINT16 NotCompressed = 570;     // "The file does not appear to be a compressed file. ..."
constexpr UINT16 RomLoadResult = 574;     // "Image '%B%s%N' load result: %r\r\n"
constexpr UINT16 RomImageCorrupt = 575;   // "%H%s%N: File '%B%s%N' Image %d is corrupt.\r\n"
constexpr UINT16 RomImageNotLoaded = 576; // "%H%s%N: File '%B%s%N' Image %d unable to load.\r\n"
constexpr UINT16 RomImageNotStarted = 577;  // "%H%s%N: File '%B%s%N' Image %d unable to start.\r\n"
constexpr UINT16 MemoryAddress = 571;     // "Memory Address %016LX %X Bytes\r\n"
constexpr UINT16 MmioAddress = 572;       // "Memory Mapped IO Address %016LX %X Bytes\r\n"
constexpr UINT16 SystemTableSummary = 573;  // "\r\nValid EFI Header at Address %016Lx\r\n..."
constexpr UINT16 NotAligned = 578;        // "%H%s%N: Address parameter %016LX is not aligned.\r\n"
constexpr UINT16 NotPciAddress = 579;     // "%H%s%N: Address parameter %016LX is not a valid PCI/PCIE address.\r\n"
constexpr UINT16 IoOutOfRange = 580;      // "%H%s%N: IO address out of range 0 - 0xFFFF\r\n"
constexpr UINT16 MmAddress = 586;         // "  0x%016lx : "
constexpr UINT16 MmValue = 587;           // "0x%0*lx"
constexpr UINT16 IoPastRange = 588;       // "%H%s%N: IO address out of range\r\n"
constexpr UINT16 BadInput = 589;          // "%H%s%N: Input had incorrect format\r\n"
constexpr UINT16 VariableLine = 590;      // "%g - %s - %04x Bytes\r\n"
constexpr UINT16 CannotSet = 591;         // "%H%s%N: Unable to set - %H%g%N - %H%s%N\r\n"
constexpr UINT16 CannotGet = 592;         // "%H%s%N: Unable to get - %H%g%N - %H%s%N\r\n"
constexpr UINT16 PathNotConverted = 593;  // "%H%s%N: DevicePathFromText conversion was not successful.\r\n"
constexpr UINT16 RootBridgeError = 602;   // "%H%s%N: Handle protocol or configuration error.\r\n"
constexpr UINT16 NoBridgeForBus = 604;    // "%H%s%N: Cannot find protocol interface for segment %x, bus %x.\r\n"
constexpr UINT16 ConfigUnreadable = 605;  // "%H%s%N: Cannot read configuration data.\r\n"
constexpr UINT16 PciFunctionTitle = 606;  // "%H  PCI Segment %02x Bus %02x Device %02x Func %02x%N [EFI ...]\r\n"
constexpr UINT16 PciListHeading = 607;    // "   Seg  Bus  Dev  Func\r\n   ---  ---  ---  ----\r\n"
constexpr UINT16 PciListAddress = 608;    // "    %E%02x   %02x   %02x    %02x ==> %N"
constexpr UINT16 PciListIds = 609;        // "\r\n             Vendor %04x Device %04x Prog Interface %x\r\n"
constexpr UINT16 PcieCapId = 610;         // 610-624: the PCI Express capability's register lines
constexpr UINT16 PciVendorDevice = 625;   // 625-639, 667-708: the header decoding
constexpr UINT16 PciRevision = 626;
constexpr UINT16 PciBist = 627;
constexpr UINT16 PciBistCapable = 628;
constexpr UINT16 PciBistIncapable = 629;
constexpr UINT16 PciCacheLineSize = 630;
constexpr UINT16 PciLatencyTimer = 631;
constexpr UINT16 PciHeaderType = 632;
constexpr UINT16 PciMultiFunction = 633;
constexpr UINT16 PciSingleFunction = 634;
constexpr UINT16 PciLayoutDevice = 635;   // 635-638: PCI device, P2P bridge, CardBus bridge, Reserved
constexpr UINT16 PciClass = 639;
constexpr UINT16 PciStatus = 667;
constexpr UINT16 PciStatusCapabilities = 669;
constexpr UINT16 PciStatus66MHz = 671;
constexpr UINT16 PciStatusFastBackToBack = 672;
constexpr UINT16 PciStatusParity = 686;
constexpr UINT16 PciStatusDevsel = 687;   // then 688-691: Fast, Medium, Slow, Reserved
constexpr UINT16 PciStatusDevselFast = 688;
constexpr UINT16 PciStatusTargetAbort = 692;  // 692-695: Status bits 11-14
constexpr UINT16 PciStatusDetectedParity = 697;
constexpr UINT16 PciCommand = 698;
constexpr UINT16 PciCommandBit0 = 699;    // 699-708: Command bits 0-9
constexpr UINT16 PcieAer = 739;           // 739-759: the extended capabilities
constexpr UINT16 PcieRootComplexLink = 740;
constexpr UINT16 PcieLinkDeclaration = 741;
constexpr UINT16 PcieLinkEntry = 742;
constexpr UINT16 PcieSerialNumber = 743;
constexpr UINT16 PciePowerBudgeting = 744;
constexpr UINT16 PcieAcs = 745;
constexpr UINT16 PcieAcsEgressByte = 746;
constexpr UINT16 PcieLtr = 747;
constexpr UINT16 PcieAri = 748;
constexpr UINT16 PcieRcrb = 749;
constexpr UINT16 PcieVendorSpecific = 750;
constexpr UINT16 PcieDpa = 751;
constexpr UINT16 PcieDpaAllocation = 752;
constexpr UINT16 PcieEventCollector = 753;
constexpr UINT16 PcieVirtualChannel = 754;
constexpr UINT16 PcieVirtualChannelItem = 755;
constexpr UINT16 PcieMulticast = 756;
constexpr UINT16 PcieResizableBar = 757;
constexpr UINT16 PcieTph = 758;
constexpr UINT16 PcieSecondary = 759;
constexpr UINT16 NoSerialPorts = 594;     // "%H%s%N: No serial ports found.\r\n"
constexpr UINT16 NoSuchSerialPort = 595;  // "%H%s%N: No serial port or specified serial port found.\r\n"
constexpr UINT16 NotSerialHandle = 596;   // "%H%s%N: Handle %H%02x%N is not a serial device handle.\r\n"
constexpr UINT16 SerialModeSet = 597;     // "Mode set on handle %H%02x%N successfully.\r\n"
constexpr UINT16 SerialModeNotSet = 598;  // "%H%s%N: Mode change on handle %H%02x%N was not successful.\r\n"
constexpr UINT16 SerialMode = 599;        // "%x(%08lx) - (%ld, %c, %d, %s)\r\n"
constexpr UINT16 SerialSettingUnsupported = 600;  // "... not supported on handle %H%02x%N.\r\n"
constexpr UINT16 SerialDeviceError = 601;  // "... on handle %H%02x%N is not functioning correctly.\r\n"
constexpr UINT16 SavingTo = 760;          // "Save variable to file: %H%s%N.\r\n"
constexpr UINT16 LoadingFrom = 761;       // "Load and set variables from file: %H%s%N.\r\n"
constexpr UINT16 CannotSetVariable = 762; // "%H%s%N: Failed to set variable %H%s%N: %r.\r\n"
constexpr UINT16 IncorrectFileFormat = 763;  // "%H%s%N: Incorrect file format.\r\n"
constexpr UINT16 VariableFound = 764;     // "Variable %H%s%N '%H%g%N:%H%s%N' DataSize = 0x%02x\r\n"
constexpr UINT16 VariableNamed = 765;     // "Variable %H%s%N '%H%s%N:%H%s%N' DataSize = 0x%02x\r\n"
constexpr UINT16 VariableDeleted = 766;   // "Delete variable '%H%g%N:%H%s%N': %r\r\n"
constexpr UINT16 NoMatch = 767;           // "%H%s%N: No matching variables found.\r\n"
constexpr UINT16 SfoEmpty = 768;          // VariableInfo with five empty fields
constexpr UINT16 NoMatchGuidName = 769;   // "%H%s%N: No matching variables found. Guid %g, Name %s\r\n"
constexpr UINT16 SfoNameAndGuid = 770;    // VariableInfo with the name and GUID
constexpr UINT16 NoMatchName = 771;       // "%H%s%N: No matching variables found. Name %s\r\n"
constexpr UINT16 SfoName = 772;           // VariableInfo with the name
constexpr UINT16 NoMatchGuid = 773;       // "%H%s%N: No matching variables found. Guid %g\r\n"
constexpr UINT16 SfoGuid = 774;           // VariableInfo with the GUID
constexpr UINT16 SfoVariable = 775;       // VariableInfo: name, GUID, attributes, size, data

// The commands' help pages.
constexpr UINT16 CompHelp = 776;
constexpr UINT16 SetsizeHelp = 777;
constexpr UINT16 ModeHelp = 778;
constexpr UINT16 MemmapHelp = 779;
constexpr UINT16 EficompressHelp = 780;
constexpr UINT16 EfidecompressHelp = 781;
constexpr UINT16 DmemHelp = 782;
constexpr UINT16 LoadpciromHelp = 784;
constexpr UINT16 MmHelp = 783;
constexpr UINT16 SetvarHelp = 785;
constexpr UINT16 PciHelp = 787;
constexpr UINT16 SermodeHelp = 786;
constexpr UINT16 SmbiosviewHelp = 788;
constexpr UINT16 DmpstoreHelp = 789;
constexpr UINT16 DblkHelp = 790;
constexpr UINT16 EditHelp = 791;
constexpr UINT16 HexeditHelp = 792;
}  // namespace DebugToken

// The set's published string package (0 until the constructor list published it).
extern EFI_HII_HANDLE gDebugHiiHandle;

// The set's start and messages (shell/command_kit.h).
using DebugKit = CommandSetKit<gDebugHiiHandle, DebugToken::UnknownFlag>;
