// The hex editor's string package: its tokens and its published handle.
#pragma once
#include "efi/hii_package.h"

namespace HexToken {
constexpr UINT16 UnknownFlag = 2;
constexpr UINT16 TooManyArguments = 3;
constexpr UINT16 TooFewArguments = 4;
constexpr UINT16 InvalidArgument = 5;
constexpr UINT16 MissingArgument = 6;
constexpr UINT16 NoCurrentDirectory = 7;
constexpr UINT16 NoMemory = 8;
constexpr UINT16 InitTitleBar = 9;
constexpr UINT16 InitMainMenu = 10;
constexpr UINT16 InitStatusBar = 11;
constexpr UINT16 InitBufferImage = 12;
constexpr UINT16 InitFailed = 13;
constexpr UINT16 UnknownError = 14;
constexpr UINT16 CleanupFailed = 15;
constexpr UINT16 EditorError = 16;  // the status text
constexpr UINT16 FirstHelpLine = 20;
constexpr UINT16 HelpLineCount = 23;
}  // namespace HexToken
