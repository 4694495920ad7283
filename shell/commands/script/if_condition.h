// The statements of an if condition: the condition functions (isint, exist(s),
// available, profile), and comparisons of two items (texts, numbers or the error-code
// functions efierror, pierror and oemerror) by one of the binary operators.
#pragma once
#include "efi/status.h"

struct ConditionFlags {
  BOOLEAN CaseInsensitive;  // "/i": texts compare without regard to case
  BOOLEAN ForceString;      // "/s": items compare as texts even when they are numbers
};

// TRUE when Text begins with Keyword (compared without regard to case); *Text then moves
// past it and the blanks after it.
BOOLEAN MatchLeadingKeyword(const CHAR16 **Text, const CHAR16 *Keyword);

// Whether an item is a number: decimal, or hexadecimal after "0x", within 64 bits, after
// an optional '-'.
BOOLEAN IsConditionNumber(const CHAR16 *Text);

// Evaluates one statement: Words[0..Count), the first possibly "not". EFI_SUCCESS with
// *Result; EFI_INVALID_PARAMETER after the statement's messages are printed;
// EFI_OUT_OF_RESOURCES.
EFI_STATUS EvaluateStatement(const CHAR16 *const *Words, UINTN Count, ConditionFlags Flags, BOOLEAN *Result);
