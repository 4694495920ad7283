// The tokens of the shell's own string package (shell/core/strings/), published for the
// shell's image handle at start-up; gShellInfo.HiiHandle names it.
#pragma once
#include "efi/hii_package.h"

namespace ShellToken {
constexpr UINT16 PromptWithDirectory = 2;   // "%E%s\> %N"
constexpr UINT16 ArgumentIncorrect = 3;     // "The argument '%B%s%N' is incorrect.\r\n"
constexpr UINT16 Prompt = 4;                // "%EShell> %N"
constexpr UINT16 StartupCountdown = 5;      // "%NPress %HESC%N in %d seconds to skip ..."
constexpr UINT16 PressEnter = 6;            // "%NPress ENTER to continue:%E"
constexpr UINT16 PressEnterOrQuit = 7;      // "%NPress ENTER to continue or 'Q' break:%E"
constexpr UINT16 NotRecognized = 8;         // "%N'%E%s%N' is not recognized as an internal ..."
constexpr UINT16 LineEnd = 9;               // "\r\n"
constexpr UINT16 CommandErrorStatus = 10;   // "%NCommand Error Status: %r\r\n"
constexpr UINT16 ScriptErrorStatus = 11;    // "%NScript Error Status: %r (line number %d)\r\n"
constexpr UINT16 NotAMapping = 12;          // "%N'%B%s%N' is not a valid mapping.\r\n"
constexpr UINT16 InvalidPipe = 13;          // "Invalid use of pipe (%B|%N).\r\n"
constexpr UINT16 CannotRedirect = 14;       // "Unable to redirect file.\r\n"
constexpr UINT16 RedundantRedirection = 15; // "Redundant redirection specified.\r\n"
constexpr UINT16 BannerShell = 16;          // "UEFI %s Shell v%d.%d\r\n"
constexpr UINT16 BannerVendor = 17;         // "%s\r\n"
constexpr UINT16 BannerUefi = 18;           // "UEFI v%d.%02d (%s, 0x%08x)\r\n"
constexpr UINT16 NoTextInputEx = 19;        // "No SimpleTextInputEx was found. CTRL-based ..."
constexpr UINT16 NotAnApplication = 20;     // "The image is not an application.\r\n"
constexpr UINT16 ScriptsTooDeep = 21;       // "%NScripts are nested too deeply (%d levels): ..."
}  // namespace ShellToken

// Prints one of the shell's own strings at the cursor, formatted with the arguments and
// with its colour escapes applied. EFI_DEVICE_ERROR when the string cannot be found.
EFI_STATUS PrintShellString(UINT32 Token, ...);
// The same at (Column, Row); -1 for either means the cursor's.
EFI_STATUS PrintShellStringAt(INT32 Column, INT32 Row, UINT32 Token, ...);
