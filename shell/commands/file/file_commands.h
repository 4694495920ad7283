// The file command set: its string tokens, its HII handle and its handlers.
//
// The set's strings are in strings/file.toml (one package, shared by every command of
// the set); its commands are registered in file_command_set.cpp, one handler to a file
// (map_command.cpp, cd_command.cpp, ...). A new command adds its handler below, its
// tokens to FileToken, its strings and help page to the string source and its row to
// the registration table.
#pragma once
#include "efi/hii_package.h"
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/hii_print.h"

namespace FileToken {
// Messages shared by the set's commands; the first "%H%s%N" is the command's name.
constexpr UINT16 TooManyArguments = 3;        // "%H%s%N: Too many arguments.\r\n"
constexpr UINT16 TooFewArguments = 4;         // "%H%s%N: Too few arguments.\r\n"
constexpr UINT16 InvalidArgument = 5;         // "%H%s%N: Invalid argument - '%H%s%N'\r\n"
constexpr UINT16 UnknownFlag = 6;             // "%H%s%N: Unknown flag - '%H%s%N'\r\n"
constexpr UINT16 BadFlagValue = 7;            // "%H%s%N: Bad value - '%H%s%N' for flag - '%H%s%N'\r\n"
constexpr UINT16 MissingFlagValue = 9;        // "%H%s%N: Missing argument for flag - '%H%s%N'\r\n"
constexpr UINT16 AccessDenied = 10;           // "%H%s%N: Access denied.\r\n"
constexpr UINT16 StatusMessage = 12;          // "%H%s%N: Status: %r\r\n"
constexpr UINT16 ParametersConflict = 13;     // "%H%s%N: Parameters conflict.\r\n"
constexpr UINT16 FlagsConflict = 14;          // "%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"
constexpr UINT16 CannotOpenFile = 15;         // "%H%s%N: Cannot open file - '%H%s%N'\r\n"
constexpr UINT16 CannotCloseFile = 16;        // "%H%s%N: Cannot close file - '%H%s%N'\r\n"
constexpr UINT16 FileAccessError = 17;        // "%H%s%N: File access error - '%H%s%N'\r\n"
constexpr UINT16 NoCurrentDirectory = 20;     // "%H%s%N: Current directory not specified.\r\n"
constexpr UINT16 DirectoryNotFound = 21;      // "%H%s%N: Directory not found - '%H%s%N'\r\n"
constexpr UINT16 NotADirectory = 23;          // "%H%s%N: '%H%s%N' is not a directory.\r\n"
constexpr UINT16 StandardFormatHeader = 25;   // "ShellCommand,"%s"\r\n"
constexpr UINT16 AllocationFailed = 34;       // "%H%s%N: Memory allocation was not successful.\r\n"
constexpr UINT16 TextLine = 39;               // "%s\r\n"

// map
constexpr UINT16 NoMappingFound = 40;         // "%H%s%N: No mapping found.\r\n"
constexpr UINT16 MappedDeviceNotFound = 41;   // "%H%s%N: Cannot find mapped device - '%H%s%N'\r\n"
constexpr UINT16 NoMappableTarget = 42;       // "%H%s%N: No mappable target found - '%H%s%N'\r\n"
constexpr UINT16 MappingRecord = 43;          // "Mappings,"%s","%s","%s"\r\n"
constexpr UINT16 MappingTableHeader = 44;     // "%EMapping table%N\r\n"
constexpr UINT16 MappingLine = 45;            // "%E%10s%N %HAlias(s):%N%s\r\n          %s\r\n"
constexpr UINT16 MappingDetails = 46;         // "         Handle: [%H%02x%N]\r\n ..."
constexpr UINT16 MediaFloppy = 48;            // "Floppy"
constexpr UINT16 MediaUnknown = 49;           // "Unknown"
constexpr UINT16 MediaHardDisk = 50;          // "HardDisk"
constexpr UINT16 MediaCdRom = 51;             // "CD-Rom"
// attrib
constexpr UINT16 AttributeLine = 47;          // "Attrib: %1c%1c%1c%1c%1c %s\r\n"
// vol
constexpr UINT16 VolumeSummary = 114;         // "Volume %s (%s)\r\n%Ld bytes total disk space\r\n..."

// The commands' help pages.
constexpr UINT16 AttribHelp = 135;
constexpr UINT16 CdHelp = 136;
constexpr UINT16 MapHelp = 138;
constexpr UINT16 VolHelp = 150;
}  // namespace FileToken

// The set's published string package (null until the constructor list published it).
extern EFI_HII_HANDLE gFileHiiHandle;

// Prints one of the set's messages at the cursor.
template <typename... Arguments>
EFI_STATUS PrintFileMessage(UINT16 Token, Arguments... Args) {
  return PrintHiiAt(AtCursor, AtCursor, nullptr, Token, gFileHiiHandle, Args...);
}

SHELL_STATUS EFIAPI AttribCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI CdCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI MapCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI VolCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
