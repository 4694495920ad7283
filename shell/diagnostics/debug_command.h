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
constexpr UINT16 InvalidArgument = 530;   // "%H%s%N: Invalid argument - '%H%s%N'\r\n"
constexpr UINT16 NoMemory = 533;          // "%H%s%N: Memory allocation was not successful.\r\n"
constexpr UINT16 NoProtocolOnMapping = 534;  // "%H%s%N: Mapped device '%B%s%N' does not have protocol %B%s%N\r\n"
constexpr UINT16 CannotOpenFile = 535;    // "%H%s%N: Cannot open file - '%H%s%N'\r\n"
constexpr UINT16 FileNotFound = 541;      // "%H%s%N: File not found - '%H%s%N'\r\n"
constexpr UINT16 NoValidSize = 543;       // "%H%s%N: A valid size must be specified\r\n"
constexpr UINT16 FileNotSpecified = 544;  // "%H%s%N: File not specified\r\n"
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
constexpr UINT16 VariableLine = 590;      // "%g - %s - %04x Bytes\r\n"
constexpr UINT16 CannotSet = 591;         // "%H%s%N: Unable to set - %H%g%N - %H%s%N\r\n"
constexpr UINT16 CannotGet = 592;         // "%H%s%N: Unable to get - %H%g%N - %H%s%N\r\n"
constexpr UINT16 PathNotConverted = 593;  // "%H%s%N: DevicePathFromText conversion was not successful.\r\n"

// The commands' help pages.
constexpr UINT16 CompHelp = 776;
constexpr UINT16 SetsizeHelp = 777;
constexpr UINT16 ModeHelp = 778;
constexpr UINT16 SetvarHelp = 785;
constexpr UINT16 DblkHelp = 790;
}  // namespace DebugToken

// The set's published string package (0 until the constructor list published it).
extern EFI_HII_HANDLE gDebugHiiHandle;

// The set's start and messages (shell/command_kit.h).
using DebugKit = CommandSetKit<gDebugHiiHandle, DebugToken::UnknownFlag>;
