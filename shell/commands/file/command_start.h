// What every file command does first: bind the client library, start the command support
// and parse its arguments against its flag table.
#pragma once
#include "base/list.h"
#include "efi/shell_types.h"
#include "shell/arg_parse.h"

// The command status of a UEFI status: 0, or the error's number without its top bit.
SHELL_STATUS CommandStatusOf(EFI_STATUS Status);

// A parsed-argument list that frees itself, with the queries the commands make.
class ParsedArgs {
 public:
  ParsedArgs() = default;
  ParsedArgs(const ParsedArgs &) = delete;
  ParsedArgs &operator=(const ParsedArgs &) = delete;
  ~ParsedArgs() { FreeParsedArgs(list_); }

  LIST_ENTRY **Receive() {
    FreeParsedArgs(list_);
    list_ = nullptr;
    return &list_;
  }
  BOOLEAN Has(const CHAR16 *Flag) const { return HasOption(list_, Flag); }
  // Null when the flag is absent or came without a value.
  const CHAR16 *Value(const CHAR16 *Flag) const { return GetOptionValue(list_, Flag); }
  // Position 1 is the first argument after the command name.
  const CHAR16 *Positional(UINT64 Position) const { return GetPositionalArg(list_, Position); }
  // The positional arguments after the command name.
  UINTN ArgumentCount() const {
    UINTN count = CountPositionalArgs(list_);
    return count > 0 ? count - 1 : 0;
  }

 private:
  LIST_ENTRY *list_ = nullptr;
};

// TRUE when the command goes on with *Args. FALSE with *Status set when it must end: an
// unknown flag is reported with the set's "Unknown flag" message and gives 2; a binding,
// start or memory failure gives its own error's number, never 0.
BOOLEAN StartFileCommand(const CHAR16 *Name, const ArgSpec *Table, BOOLEAN SignedNumbers, ParsedArgs *Args,
                         SHELL_STATUS *Status);
