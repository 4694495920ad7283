// The miscellaneous command set: its string tokens, its HII handle and its command kit.
#pragma once
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/command_kit.h"

namespace MiscToken {
constexpr UINT16 TooManyArguments = 2;   // "%H%s%N: Too many arguments\r\n"
constexpr UINT16 TooFewArguments = 3;    // "%H%s%N: Too few arguments\r\n"
constexpr UINT16 InvalidArgument = 4;    // "%H%s%N: Invalid argument - '%H%s%N'\r\n"
constexpr UINT16 UnknownFlag = 5;        // "%H%s%N: Unknown flag - '%H%s%N'\r\n"
constexpr UINT16 AccessDenied = 6;       // "%H%s%N: Access denied.\r\n"
constexpr UINT16 DoesNotExist = 7;       // "%H%s%N: '%H%s%N' does not exist.\r\n"
constexpr UINT16 StatusMessage = 8;      // "%H%s%N: Status: %r\r\n"
constexpr UINT16 FlagsConflict = 10;     // "%H%s%N: Flags conflict with - '%H%s%N' and '%H%s%N'\r\n"
constexpr UINT16 CannotOpenFile = 11;    // "%H%s%N: Cannot open file - '%H%s%N'\r\n"
constexpr UINT16 FileNotFound = 12;      // "%H%s%N: File not found - '%H%s%N'\r\n"
constexpr UINT16 IsADirectory = 13;      // "%H%s%N: '%H%s%N' is a directory\r\n"
constexpr UINT16 SfoHeader = 14;         // "ShellCommand,"%s"\r\n"
constexpr UINT16 ScriptOnly = 15;        // "The command '%H%s%N' is not allowed outside of a script\r\n"
constexpr UINT16 NotSuccessful = 16;     // "%H%s%N: Operation was not successful on '%H%s%N'\r\n"
constexpr UINT16 ShellVersion = 17;      // "UEFI %s Shell v%d.%d\r\n"
constexpr UINT16 ShortVersion = 18;      // "%d.%d\r\n"
constexpr UINT16 UefiVersion = 19;       // "UEFI v%d.%02d (%s, 0x%08x)\r\n"
constexpr UINT16 TextLine = 20;          // "%s\r\n"
constexpr UINT16 EchoOn = 21;            // "Echo is on.\r\n"
constexpr UINT16 EchoOff = 22;           // "Echo is off.\r\n"
constexpr UINT16 PausePrompt = 23;       // "Enter 'q' to quit, any other key to continue:\r\n"
constexpr UINT16 AliasLine = 29;         // "%1c %10s:%s\r\n"
constexpr UINT16 MonotonicCount = 30;    // "%016Lx\r\n"
constexpr UINT16 ConOutAttribInfo = 31;  // "ConOutAttribInfo,"%d","%d","%d"\r\n"

// The commands' help pages.
constexpr UINT16 AliasHelp = 33;
constexpr UINT16 ClsHelp = 34;
constexpr UINT16 EchoHelp = 35;
constexpr UINT16 GetmtcHelp = 36;
constexpr UINT16 PauseHelp = 37;
constexpr UINT16 TouchHelp = 38;
constexpr UINT16 TypeHelp = 39;
constexpr UINT16 VerHelp = 40;
}  // namespace MiscToken

// The set's published string package (0 until the constructor list published it).
extern EFI_HII_HANDLE gMiscHiiHandle;

// The set's start and messages (shell/command_kit.h).
using MiscKit = CommandSetKit<gMiscHiiHandle, MiscToken::UnknownFlag>;
