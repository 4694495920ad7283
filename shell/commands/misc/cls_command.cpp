// cls: clears the screen, optionally in new colours; "-sfo" reports the colours instead.
#include "base/char_class.h"
#include "base/globals.h"
#include "efi/protocol/simple_text_output.h"
#include "base/string.h"
#include "misc_command.h"
#include "shell/number_text.h"

namespace {

// Reads the console's current attribute before acting on the arguments, because it feeds both the
// -sfo report and the foreground kept when only a background is given. Both colours are parsed
// into locals before the console is changed, so a bad argument leaves the screen as it was.
// Without arguments the screen is cleared in the colours already set.
const ArgSpec ClsFlags[] = {{u"-sfo", ArgSwitch}, {nullptr, ArgTableEnd}};

// A background is one digit below 8; a foreground one or two characters, beginning with
// a digit, of a value below 16.
BOOLEAN ReadColour(const CHAR16 *Text, UINTN MaxLength, UINT64 Limit, UINTN *Colour) {
  UINTN length = StrLen(Text);
  if (length == 0 || length > MaxLength || !IsDigit(Text[0])) return FALSE;
  UINT64 value = TextToNumberOrMax(Text);
  // *Colour is written only on success, so a rejected text leaves the caller's value alone.
  if (value >= Limit) return FALSE;
  *Colour = static_cast<UINTN>(value);
  return TRUE;
}

}  // namespace

SHELL_STATUS EFIAPI ClsCommandMain(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  CommandArgs args;
  SHELL_STATUS status = SHELL_SUCCESS;
  if (!MiscKit::Start({u"cls", ClsFlags}, args, &status)) return status;
  if (args.Has(u"-?")) return SHELL_SUCCESS;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  UINTN attribute = static_cast<UINTN>(out->Mode->Attribute);
  if (args.Has(u"-sfo")) {
    if (args.Count() > 0) {
      MiscKit::Print(MiscToken::TooManyArguments, u"cls");
      return SHELL_INVALID_PARAMETER;
    }
    MiscKit::Print(MiscToken::SfoHeader, u"cls");
    // Attribute 0x1F is reported as 31, 15 and 1: the whole value, the foreground from bits 0 to 3
    // and the background from bits 4 to 6.
    MiscKit::Print(MiscToken::ConOutAttribInfo, static_cast<UINT32>(attribute), static_cast<UINT32>(attribute & 0x0F),
              static_cast<UINT32>((attribute >> 4) & 0x07));
    return SHELL_SUCCESS;
  }
  if (args.Count() == 0) {
    out->ClearScreen(out);
    return SHELL_SUCCESS;
  }
  if (args.Count() > 2) {
    MiscKit::Print(MiscToken::TooManyArguments, u"cls");
    return SHELL_INVALID_PARAMETER;
  }
  UINTN background = 0;
  if (!ReadColour(args.At(1), 1, 8, &background)) {
    MiscKit::Print(MiscToken::InvalidArgument, u"cls", args.At(1));
    return SHELL_INVALID_PARAMETER;
  }
  UINTN foreground = attribute & 0x0F;
  if (args.Count() == 2 && !ReadColour(args.At(2), 2, 16, &foreground)) {
    MiscKit::Print(MiscToken::InvalidArgument, u"cls", args.At(2));
    return SHELL_INVALID_PARAMETER;
  }
  // "cls 1 14" gives 14 | (1 << 4) = 0x1E. This must come before ClearScreen, which fills the
  // screen with the background selected at that moment.
  out->SetAttribute(out, foreground | (background << 4));
  out->ClearScreen(out);
  return SHELL_SUCCESS;
}
