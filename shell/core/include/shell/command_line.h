// The command-line processor: one line of text becomes the execution of a command.
//
// Comments are stripped, aliases and variables expanded, "-?" turned into a help
// request; the first word is classified (registered or dynamic command, script, image,
// mapping change, not found) and the command dispatched with its argument vector.
// "lasterror" is written as the command's registration allows. The prompt loop, the
// start-up, scripts, pipes and the Shell protocol's Execute all call it; each call saves
// and restores the console and handle state it changes.
#pragma once
#include "efi/status.h"

// The kinds ClassifyCommand returns.
enum class CommandKind : UINT32 {
  Internal = 0,  // a registered or dynamic command
  Script = 1,
  Image = 2,
  MappingChange = 3,
  NotFound = 4,
};

// Runs one line. OutStatus, when given, receives a command's status: 0 or its code with
// the top bit set for an internal command, the exit value of an image.
EFI_STATUS ProcessCommandLine(const CHAR16 *Line, EFI_STATUS *OutStatus);

// Alias, environment and for-loop variable expansion, removal of undefined variables,
// "^%" and the help request. Replaces the caller's pool string *Line.
EFI_STATUS ExpandCommandLine(CHAR16 **Line);

CommandKind ClassifyCommand(const CHAR16 *Word);

// "for", "endfor", "if", "else", "endif", "goto" (caseless).
BOOLEAN IsScriptOnlyCommand(const CHAR16 *Word);

// The '|' that splits Line: not after '^', and outside double quotes or after an opening
// quote that is never closed. Null when there is none (or no line).
const CHAR16 *FindPipeBar(const CHAR16 *Line);
// TRUE when FindPipeBar finds one.
BOOLEAN ContainsPipe(const CHAR16 *Line);

// Writes "lasterror" (volatile) as "0x" and the value's hexadecimal digits.
VOID SetLastError(UINT32 Value);

// Removes blanks and tabs at both ends, in place. A null Text is ignored.
VOID TrimBlanks(CHAR16 *Text);

// Splits a line into an argument vector of exactly *Argc pool strings (no null entry
// after the last); a null or empty line gives Argc 0 and Argv null. The caller frees each
// string and the array (FreeArgumentVector).
EFI_STATUS SplitCommandLine(const CHAR16 *Line, BOOLEAN StripQuotes, CHAR16 ***Argv, UINTN *Argc);
VOID FreeArgumentVector(CHAR16 **Argv, UINTN Argc);

// Takes the next parameter from *Walker into Buffer (BufferSize bytes) and moves the
// walker behind it. Blanks separate parameters outside double quotes; '^' makes the next
// character ordinary and is removed; quotes are removed when StripQuotes is TRUE.
// EFI_INVALID_PARAMETER when nothing is left, EFI_NOT_FOUND (walker null) for a quote
// that is never closed, EFI_BUFFER_TOO_SMALL when the parameter does not fit in Buffer.
EFI_STATUS NextParameter(const CHAR16 **Walker, CHAR16 *Buffer, UINTN BufferSize, BOOLEAN StripQuotes);

// The first character of Text in Set, skipping the character after each Escape
// character; the terminator of Text when there is none.
const CHAR16 *FindFirstOf(const CHAR16 *Text, const CHAR16 *Set, CHAR16 Escape);

// The first occurrence of Sub not directly preceded by '^' (one at the very start of Text
// always counts), or null.
const CHAR16 *FindUnescaped(const CHAR16 *Text, const CHAR16 *Sub);

// Dest (DestSize bytes, zeroed first) receives Source with every occurrence of Search
// replaced by Replace; with SkipEscaped an occurrence preceded by '^' is kept.
// EFI_INVALID_PARAMETER for a null argument or an empty Source or Search,
// EFI_BUFFER_TOO_SMALL when Dest would overflow (it then holds what was built so far).
EFI_STATUS CopyReplacing(const CHAR16 *Source, CHAR16 *Dest, UINTN DestSize, const CHAR16 *Search,
                         const CHAR16 *Replace, BOOLEAN SkipEscaped);

// The full name of a command file: the name as typed, then with ".NSH", then with
// ".EFI", each looked up as a file search does. A pool string, or null.
CHAR16 *FindCommandFile(const CHAR16 *Name);
