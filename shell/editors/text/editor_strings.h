// The text editor's string package: its tokens and its published handle.
#pragma once
#include "efi/hii_package.h"

namespace EditToken {
constexpr UINT16 UnknownFlag = 2;        // "%H%s%N: Unknown flag - '%H%s%N'\r\n"
constexpr UINT16 TooManyArguments = 3;   // "%H%s%N: Too many arguments.\r\n"
constexpr UINT16 NoMemory = 4;           // "%H%s%N: Memory allocation was not successful.\r\n"
constexpr UINT16 InitTitleBar = 5;
constexpr UINT16 InitMainMenu = 6;
constexpr UINT16 InitStatusBar = 7;
constexpr UINT16 InitFileBuffer = 8;
constexpr UINT16 InitFailed = 9;         // "%Hedit%N: Initialization was not successful\r\n"
constexpr UINT16 EditorError = 10;       // "%Hedit%N: %s\r\n"
constexpr UINT16 UnknownError = 11;      // "%Hedit%N: Unknown Editor Error\r\n"
constexpr UINT16 CleanupFailed = 12;     // "FileBuffer cleanup was not successful\r\n"
constexpr UINT16 FirstHelpLine = 20;     // 23 lines of the help screen
constexpr UINT16 HelpLineCount = 23;
}  // namespace EditToken

extern EFI_HII_HANDLE gEditHiiHandle;
