// The file command set: its string tokens, its HII handle and its command kit.
//
// The set's strings are in strings/file.toml (one package, shared by every command of
// the set); its commands are registered in file_command_set.cpp, one handler to a file
// (map_command.cpp, cd_command.cpp, ...).
#pragma once
#include "efi/hii_package.h"
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/command_kit.h"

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

// cp, mv, rm, mkdir
constexpr UINT16 MemoryNotAvailable = 2;      // "%H%s%N: Memory is not available.\r\n"
constexpr UINT16 FileError = 11;              // "%H%s%N: File '%H%s%N' error - %r\r\n"
constexpr UINT16 FileNotFound = 18;           // "%H%s%N: File not found - '%H%s%N'\r\n"
constexpr UINT16 OkLine = 22;                 // "- [ok]\r\n"
constexpr UINT16 AmbiguousDestination = 26;   // "%H%s%N: The destination '%H%s%N' is ambiguous.\r\n"
constexpr UINT16 DestinationIsFile = 27;      // "%H%s%N: The destination is an existing file '%H%s%N'.\r\n"
constexpr UINT16 OverwritePrompt = 30;        // "Destination file already exists.  Overwrite? ..."
constexpr UINT16 InsufficientCapacity = 31;   // "%H%s%N: Copy failure: insufficient capacity on destination media.\r\n"
constexpr UINT16 ReadError = 32;              // "%H%s%N: reading '%B%s%N': IO Error \r\n"
constexpr UINT16 WriteError = 33;             // "%H%s%N: writing '%B%s%N': IO Error \r\n"
constexpr UINT16 DirectoryExists = 52;        // "Directory '%B%s%N' already exists.\r\n"
constexpr UINT16 DirectoryNotCreated = 53;    // "Directory '%B%s%N' unable to create.\r\n"
constexpr UINT16 RemoveSubtreePrompt = 115;   // "Remove Subtree '%B%s%N' [y/n]?"
constexpr UINT16 Deleting = 116;              // "Deleting '%B%s%N'\r\n"
constexpr UINT16 DeleteError = 117;           // "Delete error: %r\r\n"
constexpr UINT16 DeleteOpenError = 118;       // "Delete error.  Couldn't open file: %r\r\n"
constexpr UINT16 DeleteInvalidTarget = 119;   // "Delete error.  Invalid target '%B%s%N'\r\n"
constexpr UINT16 DeleteSuccessful = 120;      // "Delete successful.\r\n"
constexpr UINT16 ItemReadOnly = 121;          // "%H%s%N: '%H%s%N' is read-only\r\n"
constexpr UINT16 MovingFormat = 122;          // "Moving %s -> %s\r\n"
constexpr UINT16 MoveIntoItself = 123;        // "Cannot move a directory into itself or its subdirectory.\r\n"
constexpr UINT16 MoveReadOnly = 124;          // "Cannot move to or from a read-only file or directory '%B%s%N'\r\n"
constexpr UINT16 MoveCurrentDirectory = 125;  // "Cannot move current working directory or its subdirectory.\r\n"
constexpr UINT16 CopyingFormat = 126;         // "Copying %s -> %s\r\n"
constexpr UINT16 CopyNeedsRecursion = 127;    // "%H%s%N: Copying a directory requires -r.\r\n"
constexpr UINT16 PathDoesNotExist = 128;      // "%H%s%N: The specified path does not exist - '%H%s%N'\r\n"
constexpr UINT16 SourceIsDestination = 129;   // "%H%s%N: The source and destination are the same.\r\n"
constexpr UINT16 DestinationIsParent = 130;   // "%H%s%N: The destination is a parent of the source.\r\n"
constexpr UINT16 DestinationReadOnly = 131;   // "%H%s%N: The destination is read-only.\r\n"
constexpr UINT16 DestinationCreateFailed = 132;     // "... The destination file '%B%s%N' failed to open with create."
constexpr UINT16 DestinationDirectoryFailed = 133;  // "... The destination directory '%B%s%N' could not be created."
constexpr UINT16 SourceOpenFailed = 134;      // "%H%s%N: The source file '%B%s%N' failed to open with read.\r\n"
// ls
constexpr UINT16 InvalidAttributeArgument = 8;  // "%H%s%N: Invalid argument - '%H-a%s%N'\r\n"
constexpr UINT16 FunctionFailed = 29;         // "%H%s%N: UEFI function '%H%s%N' returned: %r\r\n"
constexpr UINT16 ListEntry = 105;             // "%t %5s %1c % ,L11d  "
constexpr UINT16 ListFileName = 106;          // "%s\r\n"
constexpr UINT16 ListExecutableName = 107;    // "%V%s%N\r\n"
constexpr UINT16 ListDirectoryName = 108;     // "%B%s%N\r\n"
constexpr UINT16 ListTotals = 109;            // "% ,L11d File(s) % ,L11d bytes\r\n% ,L11d Dir(s)\r\n"
constexpr UINT16 ListHeader = 110;            // "Directory of: %H%s%N\r\n"
constexpr UINT16 ListNothingFound = 111;      // "%H%s%N: File Not Found - '%H%s%N'\r\n"
constexpr UINT16 VolumeInfoRecord = 112;      // "VolumeInfo,"%s","%Ld","%5s","%Ld","%Ld"\r\n"
constexpr UINT16 FileInfoRecord = 113;        // "FileInfo,"%s","%Ld","%Ld","%s%s%s%s%s",...
// date, time, timezone
constexpr UINT16 LineEnd = 19;                // "\r\n"
constexpr UINT16 IncorrectValue = 28;         // "... UEFI function '%H%s%N' returned an incorrect value for: %s (%x)."
constexpr UINT16 DateLine = 54;               // "%02d/%02d/%04d\r\n"
constexpr UINT16 DateRecord = 55;             // "Date,"%02d","%02d","%04d"\r\n"
constexpr UINT16 TimeWithOffset = 56;         // "%02d:%02d:%02d (UTC%1s%02d:%02d)"
constexpr UINT16 TimeLocal = 57;              // "%02d:%02d:%02d (LOCAL)"
constexpr UINT16 DaylightNotAffected = 58;    // " DST: Not Affected\r\n"
constexpr UINT16 DaylightAffected = 59;       // " DST: Affected\r\n"
constexpr UINT16 DaylightAdjusted = 60;       // " DST: Adjusted\r\n"
constexpr UINT16 DaylightAffectedAdjusted = 61;  // " DST: Affected and Adjusted\r\n"
constexpr UINT16 ZoneFirst = 62;              // the zone list: 62 "UTC-12:00, ..." to 97 "LOCAL    , Local Time"
constexpr UINT16 ZoneLocalName = 97;          // "LOCAL    , Local Time\r\n"
constexpr UINT16 ZoneOffset = 98;             // "UTC%1s%02d:%02d\r\n"
constexpr UINT16 ZoneLocal = 99;              // "LOCAL\r\n"
constexpr UINT16 ZoneNoInformation = 100;     // "No additional information known."
// set, parse, load
constexpr UINT16 NotAFile = 24;               // "%H%s%N: '%H%s%N' is not a file.\r\n"
constexpr UINT16 VariableLine = 35;           // "%V%8s %N= %H%s%N\r\n"
constexpr UINT16 VariableNotDefined = 36;     // "%H%s%N: Environment Variable '%H%s%N' not defined.\r\n"
constexpr UINT16 VariableNotDeleted = 37;     // "%H%s%N: Environment Variable '%H%s%N' could not be deleted.\r\n"
constexpr UINT16 VariableNotSet = 38;         // "%H%s%N: Unable to set %H%s%N\r\n"
constexpr UINT16 NotAnImage = 101;            // "Image '%s' is not an image.\r\n"
constexpr UINT16 NotADriver = 102;            // "Image '%s' is not a driver.\r\n"
constexpr UINT16 ImageLoaded = 103;           // "Image '%s' loaded at %x - %r\r\n"
constexpr UINT16 ImageStartError = 104;       // "Image '%s' error in StartImage: %r\r\n"

// The commands' help pages.
constexpr UINT16 AttribHelp = 135;
constexpr UINT16 CdHelp = 136;
constexpr UINT16 MapHelp = 138;
constexpr UINT16 VolHelp = 150;
constexpr UINT16 CpHelp = 137;
constexpr UINT16 MkdirHelp = 139;
constexpr UINT16 MvHelp = 140;
constexpr UINT16 ParseHelp = 141;
constexpr UINT16 ResetHelp = 142;
constexpr UINT16 RmHelp = 143;
constexpr UINT16 SetHelp = 144;
constexpr UINT16 DateHelp = 145;
constexpr UINT16 TimeHelp = 146;
constexpr UINT16 TimezoneHelp = 147;
constexpr UINT16 LsHelp = 148;
constexpr UINT16 LoadHelp = 149;
}  // namespace FileToken

// The set's published string package (null until the constructor list published it).
extern EFI_HII_HANDLE gFileHiiHandle;

// The set's start and messages (shell/command_kit.h).
using FileKit = CommandSetKit<gFileHiiHandle, FileToken::UnknownFlag>;
