// Reading one form set out of a forms package. The reader walks every opcode of the
// package within its bounds: an opcode shorter than its record, one whose length is 0 or
// runs past the package, an END without an open scope, a scope left open at the end or
// nested deeper than 64 is a malformed package and is refused whole.
#pragma once
#include "form_model.h"

namespace browser {

// Reads the form set FormSetGuid (NULL: the first) of Package[0..Size) (a forms package,
// its header included) into Out, which must be empty. EFI_INVALID_PARAMETER for a
// malformed package, EFI_NOT_FOUND when it holds no such form set or the set no form,
// EFI_OUT_OF_RESOURCES when memory is short. A reference to a form the set does not
// have is kept but marked unusable.
EFI_STATUS ReadFormSet(const UINT8 *Package, UINTN Size, const EFI_GUID *FormSetGuid, FormSet *Out);

// Frees what ReadFormSet and the stores gave the form set.
VOID ReleaseFormSet(FormSet *Set);

// Whether an opcode is part of an expression.
bool IsExpressionOpcode(UINT8 OpCode);

// A statement whose reference leads nowhere.
constexpr UINT8 kUnusableReference = 0x80;

}  // namespace browser
