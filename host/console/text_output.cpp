// Simple Text Output over the screen model.
#include "console_impl.h"

namespace host::console {
namespace {

Console::Impl &Owner(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) { return *RecordOf<TextOutRecord>(This)->owner; }

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  Console::Impl &c = Owner(This);
  // The attribute is set before the clear, so that the clear runs with the default colours in
  // force.
  c.screen->SetAttribute(kDefaultAttribute);
  c.screen->Clear();
  c.screen->ShowCursor(true);
  // Every function here that changes the screen calls this afterwards, once the change is
  // complete.
  c.Shown();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *text) {
  if (text == nullptr) return EFI_INVALID_PARAMETER;
  Console::Impl &c = Owner(This);
  // An unknown character is only a warning: the output is still reported through Shown, and the
  // caller learns of it from the status.
  const bool all_known = c.screen->Output(text);
  c.Shown();
  return all_known ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH;
}

// Needs no console, as it only checks characters and shows nothing. It stops at the first one that
// cannot be shown; an empty string passes.
EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *text) {
  if (text == nullptr) return EFI_INVALID_PARAMETER;
  for (; *text != 0; ++text)
    if (!IsOutputCharacter(*text)) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN mode, UINTN *columns, UINTN *rows) {
  if (columns == nullptr || rows == nullptr) return EFI_INVALID_PARAMETER;
  const auto &modes = Owner(This).screen->Modes();
  // The range test has to come first, as it guards the index. A mode that is listed but not
  // available is refused just like one past the end.
  if (mode >= modes.size() || !modes[mode].available) return EFI_UNSUPPORTED;
  *columns = modes[mode].columns;
  *rows = modes[mode].rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN mode) {
  Console::Impl &c = Owner(This);
  // Compared at full width before the cast: 0x100000000 would otherwise be cut to 0 and select
  // mode 0.
  if (mode >= c.screen->Modes().size() || !c.screen->SetMode(static_cast<uint32_t>(mode))) return EFI_UNSUPPORTED;
  c.Shown();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN attribute) {
  // Four foreground bits and three background bits make 0x7F the highest attribute, so the cast
  // below loses nothing.
  if (attribute > 0x7F) return EFI_UNSUPPORTED;
  Console::Impl &c = Owner(This);
  c.screen->SetAttribute(static_cast<uint8_t>(attribute));
  c.Shown();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  Console::Impl &c = Owner(This);
  c.screen->Clear();
  c.Shown();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN column, UINTN row) {
  Console::Impl &c = Owner(This);
  // Guards the casts in the same way: a column of 0x100000000 would turn into 0. A refused
  // position returns without calling Shown.
  if (column > UINT32_MAX || row > UINT32_MAX ||
      !c.screen->SetCursor(static_cast<uint32_t>(column), static_cast<uint32_t>(row)))
    return EFI_UNSUPPORTED;
  c.Shown();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN visible) {
  Console::Impl &c = Owner(This);
  // Any non-zero BOOLEAN counts as visible, not just TRUE.
  c.screen->ShowCursor(visible != FALSE);
  c.Shown();
  return EFI_SUCCESS;
}

}  // namespace

// Fills in the functions only; the protocol's Mode pointer is not set here.
void InitTextOutput(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *p) {
  p->Reset = Reset;
  p->OutputString = OutputString;
  p->TestString = TestString;
  p->QueryMode = QueryMode;
  p->SetMode = SetMode;
  p->SetAttribute = SetAttribute;
  p->ClearScreen = ClearScreen;
  p->SetCursorPosition = SetCursorPosition;
  p->EnableCursor = EnableCursor;
}

}  // namespace host::console
