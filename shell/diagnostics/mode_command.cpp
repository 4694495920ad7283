// mode: lists the console's text modes, or switches to the one of a column and row count.
#include "base/globals.h"
#include "debug_command.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/number_text.h"

namespace {

constexpr const CHAR16 *Name = u"mode";

SHELL_STATUS ListModes() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  DebugKit::Print(DebugToken::ModeListTitle);
  for (INT32 mode = 0; mode < out->Mode->MaxMode; ++mode) {
    UINTN columns = 0, rows = 0;
    // Mode numbers may have gaps: one the console does not support fails here and is passed over.
    if (EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(mode), &columns, &rows))) continue;
    DebugKit::Print(DebugToken::ModeLine, static_cast<INT32>(columns), static_cast<INT32>(rows),
                    static_cast<UINT32>(mode == out->Mode->Mode ? u'*' : u' '));
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ModeCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!DebugKit::Start({Name}, args, &status)) return status;
  if (args.Count() == 0) return ListModes();
  // A column count alone does not name a mode, so a single argument is refused.
  if (args.Count() == 1) {
    DebugKit::Print(DebugToken::TooFewArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  if (args.Count() > 2) {
    DebugKit::Print(DebugToken::TooManyArguments, Name);
    return SHELL_INVALID_PARAMETER;
  }
  // Both texts are checked before either is converted, and the message names the first bad one. At
  // counts the arguments from 1.
  for (UINT64 at = 1; at <= 2; ++at) {
    if (TextIsNumber(args.At(at), FALSE)) continue;
    DebugKit::Print(DebugToken::InvalidArgument, Name, args.At(at));
    return SHELL_INVALID_PARAMETER;
  }
  UINT64 wantColumns = TextToNumberOrMax(args.At(1));
  UINT64 wantRows = TextToNumberOrMax(args.At(2));
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  // Both numbers must match exactly: with modes of 80 by 25 and 100 by 31, asking for 80 and 31
  // finds none.
  for (INT32 mode = 0; mode < out->Mode->MaxMode; ++mode) {
    UINTN columns = 0, rows = 0;
    if (EFI_ERROR(out->QueryMode(out, static_cast<UINTN>(mode), &columns, &rows))) continue;
    if (columns != wantColumns || rows != wantRows) continue;
    if (!EFI_ERROR(out->SetMode(out, static_cast<UINTN>(mode)))) return SHELL_SUCCESS;
    // A matching mode that cannot be set ends the search; a later mode of the same size is not
    // tried.
    DebugKit::Print(DebugToken::ModeNotChanged, Name);
    return SHELL_INVALID_PARAMETER;
  }
  DebugKit::Print(DebugToken::NoMatchingMode, Name);
  return SHELL_INVALID_PARAMETER;
}
