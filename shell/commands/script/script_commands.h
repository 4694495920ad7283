// The script-control command set (for, endfor, goto, shift, exit, stall, if, else,
// endif): the tokens of its string package and what its handlers share.
#pragma once
#include "efi/hii_package.h"
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/command_kit.h"
#include "shell/script_engine.h"

// The set's string package, published at start-up.
extern EFI_HII_HANDLE gScriptHiiHandle;

namespace ScriptToken {
constexpr UINT16 OutsideScript = 2;      // "The command '%H%s%N' is incorrect outside of a script\r\n"
constexpr UINT16 UnknownFlag = 3;        // "%H%s%N: Unknown flag - '%H%s%N'\r\n"
constexpr UINT16 ArgumentIncorrect = 4;  // "The argument '%B%s%N' is incorrect. Line: %d\r\n"
constexpr UINT16 IndexVarIncorrect = 5;  // "The script's Indexvar '%B%s%N' is incorrect\r\n"
constexpr UINT16 TooFewArguments = 6;    // "%H%s%N: Too few arguments\r\n"
constexpr UINT16 TooManyArguments = 7;   // "%H%s%N: Too many arguments\r\n"
constexpr UINT16 InvalidArgument = 8;    // "%H%s%N: Invalid argument - '%H%s%N'\r\n"
constexpr UINT16 ThenFollowed = 9;       // "%H%s%N: Then cannot be followed by anything\r\n"
constexpr UINT16 SyntaxAfterWord = 10;   // "%H%s%N: Syntax after '%H%s%N' is incorrect\r\n"
constexpr UINT16 SyntaxAnalyzing = 11;   // "Syntax after analyzing %s\r\n"
constexpr UINT16 NoMatchingTag = 12;     // "No matching '%H%s%N' for '%H%s%N' statement found. Line: %d\r\n"
constexpr UINT16 NoBinaryOperator = 13;  // "Binary operator not found first in '%H%s%N'\r\n"
constexpr UINT16 SyntaxAfter = 14;       // "Syntax after %s\r\n"
constexpr UINT16 StallFailed = 15;       // "%H%s%N: BootService Stall() failed\r\n"
// Help pages.
constexpr UINT16 HelpExit = 16;
constexpr UINT16 HelpFor = 17;
constexpr UINT16 HelpEndfor = 18;
constexpr UINT16 HelpGoto = 19;
constexpr UINT16 HelpEndif = 20;
constexpr UINT16 HelpIf = 21;
constexpr UINT16 HelpShift = 22;
constexpr UINT16 HelpElse = 23;
constexpr UINT16 HelpStall = 24;
}  // namespace ScriptToken

// The set's start and messages (shell/command_kit.h).
using ScriptKit = CommandSetKit<gScriptHiiHandle, ScriptToken::UnknownFlag>;

// The running script's record, or null (after printing "outside of a script" with Name).
ScriptRecord *RunningScriptOrComplain(const CHAR16 *Name);
