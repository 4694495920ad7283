// Argument parsing for built-in commands: a command describes its flags in a table, the
// parser turns the argument vector into a list of parsed arguments, and the command
// queries the list.
//
//   static const ArgSpec Flags[] = {{u"-sfo", ArgSwitch}, {u"-d", ArgValue}, {nullptr, ArgTableEnd}};
//   LIST_ENTRY *args = nullptr; CHAR16 *problem = nullptr;
//   EFI_STATUS status = ParseCommandArgs(Flags, &args, &problem, FALSE);
//   ... HasOption(args, u"-sfo"), GetOptionValue(args, u"-d"), GetPositionalArg(args, 1) ...
//   FreeParsedArgs(args);
//
// "-?" and "-b" (exact case) are switches on every command line; "-b" turns the page break
// on. The parser prints nothing: an unknown flag comes back as EFI_VOLUME_CORRUPTED with
// the item as typed in *Problem (a pool copy the caller frees).
#pragma once
#include "base/list.h"
#include "efi/status.h"

enum ArgKind : UINT32 {
  ArgSwitch = 0,       // the flag alone
  ArgValue = 1,        // the flag and one value
  ArgPositional = 2,   // a positional entry of a parsed list; as a row, a flag without a value
  ArgPrefixed = 3,     // matched by its leading characters, the value glued to it (-ad for "-a")
  ArgTwoValues = 4,    // the flag and two values, joined by one blank
  ArgValueList = 5,    // the flag and every following item up to the next flag, joined by blanks
  ArgSignedTime = 6,   // the flag and one value that may be signed and hold ':'
  ArgTableEnd = 7,     // the end row {nullptr, ArgTableEnd}
};

// One row of a flag table (read-only data). The kind sits in a 64-bit slot.
struct ArgSpec {
  const CHAR16 *Name;
  alignas(8) ArgKind Kind;
};
static_assert(sizeof(ArgSpec) == 16);

// The table of a command without flags.
extern const ArgSpec EmptyArgTable[];

// One entry of a parsed list; the list (a separate head) owns every entry.
struct ParsedArg {
  LIST_ENTRY Link;
  CHAR16 *Name;      // the flag as typed; null for a positional entry
  ArgKind Kind;
  CHAR16 *Value;     // a flag's collected value (or null); a positional entry's text
  UINT64 Position;   // a positional entry's number (0: the command name); all ones for a flag
};
using ParsedArgList = ListView<ParsedArg, &ParsedArg::Link>;

constexpr UINT64 FlagPosition = ~static_cast<UINT64>(0);

// Parses the running command's argument vector (from the bound Shell-parameters
// instance, else from the older ShellInterface). A count of 0 gives EFI_SUCCESS and a null list.
EFI_STATUS ParseCommandArgs(const ArgSpec *Table, LIST_ENTRY **List, CHAR16 **Problem, BOOLEAN SignedNumbers);
// The worker: parses Argv[0..Argc) (null items skipped). Errors: EFI_VOLUME_CORRUPTED for an
// unknown flag, EFI_OUT_OF_RESOURCES; both leave *List null.
EFI_STATUS ParseArgList(const ArgSpec *Table, LIST_ENTRY **List, CHAR16 **Problem, CHAR16 *const *Argv, UINTN Argc,
                        BOOLEAN SignedNumbers);

// TRUE for a text beginning with '-', '+' or '/', except (with SignedNumbers) a '-' or '+'
// followed by a decimal number (':' allowed in it when ColonsAllowed).
BOOLEAN LooksLikeFlag(const CHAR16 *Text, BOOLEAN SignedNumbers, BOOLEAN ColonsAllowed);

// Positional entries, the command name included; 0 for a null list.
UINTN CountPositionalArgs(const LIST_ENTRY *List);
// The positional entry of that number (1: the first after the command name), or null.
const CHAR16 *GetPositionalArg(const LIST_ENTRY *List, UINT64 Position);
// The value of the newest entry matching Flag, or null (also for a flag given without a
// value). For a prefixed entry: its text after as many characters as Flag has.
const CHAR16 *GetOptionValue(const LIST_ENTRY *List, const CHAR16 *Flag);
// TRUE when a flag entry matches Flag: caselessly in whole, or for a prefixed entry in
// its first characters.
BOOLEAN HasOption(const LIST_ENTRY *List, const CHAR16 *Flag);
// Frees every entry and the head; null is accepted.
VOID FreeParsedArgs(LIST_ENTRY *List);
