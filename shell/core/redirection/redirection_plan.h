// What the operators of one command line ask for: a target per stream and kind, with the
// append and encoding flags. Filled from the line, checked, then opened.
#pragma once
#include "efi/protocol/shell_parameters.h"

enum class RedirectedStream : UINT8 { Error, Output, Input };

// One slot per stream for a file and one for a variable.
struct RedirectionTargets {
  CHAR16 *File[3];      // pool names, indexed by RedirectedStream; null when not given
  CHAR16 *Variable[3];  // pool names
};

struct RedirectionPlan {
  RedirectionTargets Targets;
  BOOLEAN OutAppend;
  BOOLEAN OutUnicode;  // FALSE with an 8-bit output form
  BOOLEAN ErrAppend;
  BOOLEAN ErrUnicode;  // FALSE with " 2>a "
  BOOLEAN InUnicode;   // FALSE with " <a "
  // Where the line is cut: the first operator's leading blank; the line's length when
  // there is no operator.
  UINTN CutAt;
};

inline CHAR16 *&FileTarget(RedirectionPlan &Plan, RedirectedStream Stream) {
  return Plan.Targets.File[static_cast<UINT8>(Stream)];
}
inline CHAR16 *&VariableTarget(RedirectionPlan &Plan, RedirectedStream Stream) {
  return Plan.Targets.Variable[static_cast<UINT8>(Stream)];
}

// Finds the operators of Line and fills Plan (zeroed by the caller) with their targets.
// EFI_INVALID_PARAMETER for a second target of one stream and kind or an empty name,
// EFI_NOT_FOUND for an operator given twice, EFI_OUT_OF_RESOURCES.
EFI_STATUS ParseRedirections(const CHAR16 *Line, RedirectionPlan &Plan);

// The combinations and targets that are refused (EFI_INVALID_PARAMETER); Line is the
// whole command line.
EFI_STATUS CheckRedirections(const CHAR16 *Line, RedirectionPlan &Plan);

// Opens the targets and puts them in place of the standard handles of Parameters and the
// consoles of the system table, stopping at the first error.
EFI_STATUS OpenRedirections(RedirectionPlan &Plan, EFI_SHELL_PARAMETERS_PROTOCOL &Parameters);

// Frees the names of the plan.
VOID FreeRedirectionPlan(RedirectionPlan &Plan);

// TRUE when Name is the NUL device.
BOOLEAN IsNullDeviceName(const CHAR16 *Name);
