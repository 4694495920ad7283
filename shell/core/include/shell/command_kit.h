// What every built-in command starts with: its parsed arguments, the start routine, the
// command status of a UEFI status and a typed printer for its set's messages.
//
//   using MySetKit = CommandSetKit<gMySetHiiHandle, MySetToken::UnknownFlag>;
//   const ArgSpec NameFlags[] = {{u"-v", ArgSwitch}, {nullptr, ArgTableEnd}};
//
//   SHELL_STATUS EFIAPI NameCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
//     CommandArgs args;
//     SHELL_STATUS status = SHELL_SUCCESS;
//     if (!MySetKit::Start({u"name", NameFlags}, args, &status)) return status;
//     if (args.Count() > 1) {
//       MySetKit::Print(MySetToken::TooManyArguments, u"name");
//       return SHELL_INVALID_PARAMETER;
//     }
//     ... args.Has(u"-v"), args.Value(u"-d"), args.At(1) ...
//   }
#pragma once
#include "efi/hii_package.h"
#include "efi/shell_types.h"
#include "shell/arg_parse.h"
#include "shell/hii_print.h"

// A command status from a UEFI status: 0, or the error's number without the error bit.
constexpr SHELL_STATUS CommandStatusOf(EFI_STATUS Status) {
  return static_cast<SHELL_STATUS>(Status & ~EFI_ERROR_BIT);
}

// The parsed arguments of one command, freed with it.
class CommandArgs {
 public:
  CommandArgs() = default;
  CommandArgs(const CommandArgs &) = delete;
  CommandArgs &operator=(const CommandArgs &) = delete;
  ~CommandArgs() { FreeParsedArgs(list_); }

  // For the parser: frees what was parsed before.
  LIST_ENTRY **Receive() {
    FreeParsedArgs(list_);
    list_ = nullptr;
    return &list_;
  }
  bool Has(const CHAR16 *Flag) const { return HasOption(list_, Flag); }
  // Null when the flag is absent or came without a value.
  const CHAR16 *Value(const CHAR16 *Flag) const { return GetOptionValue(list_, Flag); }
  // The positional arguments after the command name.
  UINTN Count() const {
    UINTN count = CountPositionalArgs(list_);
    return count > 0 ? count - 1 : 0;
  }
  // The Position-th argument after the command name (from 1), or null.
  const CHAR16 *At(UINT64 Position) const { return GetPositionalArg(list_, Position); }

 private:
  LIST_ENTRY *list_ = nullptr;
};

// What a command names at its start.
struct CommandStart {
  const CHAR16 *Name;                    // as its messages show it
  const ArgSpec *Flags = EmptyArgTable;
  bool SignedNumbers = false;            // "-5" and "+5" are numbers, not flags
};

// Binds the client library and starts the command support (collation): the start of a
// command that reads its words as typed. false, with *Status (never 0), when it must end.
bool BindCommand(SHELL_STATUS *Status);

// The running command's words as typed (word 0 is its name), for a command whose words
// are not flags and values (for, if); 0 words and null when the library is not bound.
UINTN CommandWordCount();
const CHAR16 *CommandWord(UINTN Index);

// BindCommand, then parses the command's words into Args. false, with *Status, when the command must end at once: an
// unknown flag, reported with the set's UnknownFlagToken message, gives 2; a binding or
// memory failure gives its own error's number, never 0.
bool StartCommand(const CommandStart &Start, EFI_HII_HANDLE Strings, UINT16 UnknownFlagToken, CommandArgs &Args,
                  SHELL_STATUS *Status);

// What a set's messages may carry: numbers, characters and pointers (texts, GUIDs).
template <typename Type>
constexpr bool IsMessageArgument = __is_integral(Type) || __is_enum(Type) || __is_pointer(Type) ||
                                   __is_same(Type, decltype(nullptr));

// One command set's start and messages: Handle is where the set keeps its published
// package, UnknownFlagToken its "Unknown flag" message.
template <EFI_HII_HANDLE &Handle, UINT16 UnknownFlagToken>
struct CommandSetKit {
  // Prints the set's message Token at the cursor.
  template <typename... Arguments>
  static EFI_STATUS Print(UINT16 Token, Arguments... Args) {
    static_assert((IsMessageArgument<Arguments> && ...), "a message takes numbers, characters and pointers");
    return PrintHiiAt(AtCursor, AtCursor, nullptr, Token, Handle, Args...);
  }
  static bool Start(const CommandStart &Start, CommandArgs &Args, SHELL_STATUS *Status) {
    return StartCommand(Start, Handle, UnknownFlagToken, Args, Status);
  }
};
