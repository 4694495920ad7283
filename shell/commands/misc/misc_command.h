// What the handlers of the miscellaneous command set share: the set's string tokens and
// HII handle, the start of every handler (binding, argument parsing, the unknown-flag
// message) and printing the set's messages.
#pragma once
#include "efi/shell_types.h"
#include "efi/system_table.h"
#include "shell/arg_parse.h"
#include "shell/hii_print.h"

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

SHELL_STATUS EFIAPI TypeCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI TouchCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI VerCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI AliasCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ClsCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI EchoCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI PauseCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI GetmtcCommandMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// A command status from a UEFI status: the error's number without the top bit.
constexpr SHELL_STATUS CommandStatusOf(EFI_STATUS Status) {
  return static_cast<SHELL_STATUS>(Status & ~(static_cast<EFI_STATUS>(1) << 63));
}

// Prints one of the set's messages at the cursor.
template <typename... Arguments>
EFI_STATUS PrintMisc(UINT16 Token, Arguments... Args) {
  return PrintHiiAt(AtCursor, AtCursor, nullptr, Token, gMiscHiiHandle, Args...);
}

// The parsed arguments of one handler, freed with it.
class CommandArgs {
 public:
  CommandArgs() = default;
  CommandArgs(const CommandArgs &) = delete;
  CommandArgs &operator=(const CommandArgs &) = delete;
  ~CommandArgs() { FreeParsedArgs(list_); }

  LIST_ENTRY **Receive() { return &list_; }
  BOOLEAN Has(const CHAR16 *Flag) const { return HasOption(list_, Flag); }
  const CHAR16 *Value(const CHAR16 *Flag) const { return GetOptionValue(list_, Flag); }
  // Positional arguments after the command name.
  UINTN Count() const {
    UINTN count = CountPositionalArgs(list_);
    return count > 0 ? count - 1 : 0;
  }
  // The N-th argument after the command name (from 1).
  const CHAR16 *At(UINTN Position) const { return GetPositionalArg(list_, Position); }

 private:
  LIST_ENTRY *list_ = nullptr;
};

struct CommandStart {
  const CHAR16 *Name;    // for the unknown-flag message
  const ArgSpec *Flags;
  BOOLEAN InitSupport;   // also start the command support (collation)
  BOOLEAN SignedNumbers;
};

// Rebinds the client library, starts the command support when asked and parses the words.
// FALSE when the handler must end at once with *Status: an unknown flag (reported, 2), a
// binding or parsing failure (its status).
BOOLEAN StartCommand(const CommandStart &Start, CommandArgs &Args, SHELL_STATUS *Status);
