// How the engine prepares one stored script line before it runs: comments, the script's
// arguments and labels. The work happens in two caller-owned buffers of the same size.
#pragma once
#include "efi/status.h"

// Bytes of each of the two work buffers of a run; a stored line is taken with at most
// ScriptLineMaxCharacters characters.
constexpr UINTN ScriptWorkBufferSize = 16000;
constexpr UINTN ScriptLineMaxCharacters = 7999;

// Ends Text at its first '#' that is not escaped: "^#" is passed over (both characters
// stay), the '^' of "^:" is removed.
VOID StripScriptComment(CHAR16 *Text);

// Replaces "%n" in Text by argument n, for n from the highest argument kept down to 0,
// then each "%1" to "%9" still present by "" (an empty quoted argument). Text and Work
// are BufferSize bytes each; the result is in Text. EFI_BUFFER_TOO_SMALL when the result
// does not fit: Text then holds a cut line that must not run.
EFI_STATUS SubstituteScriptArguments(CHAR16 *Text, CHAR16 *Work, UINTN BufferSize, CHAR16 *const *Argv,
                                     UINT64 Argc);

// The text after leading blanks and tabs.
CHAR16 *SkipLeadingBlanks(CHAR16 *Text);
