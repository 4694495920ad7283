/*
 * Switches the console between two remembered sizes, each a graphics resolution with a text grid.
 * The boot size has to be saved before the first switch to setup, or there is nothing to return
 * to. A switch looks for a graphics mode of the wanted resolution; if it is already set, just the
 * text mode is changed, otherwise the text drivers are bound again on the new resolution.
 */
#include "console_mode.h"

#include "base/globals.h"
#include "base/guards.h"
#include "efi/protocol/graphics_output.h"
#include "efi/protocol/simple_text_output.h"

namespace {

struct ConsoleMode {
  UINT32 Width, Height;  // pixels
  UINTN Columns, Rows;
};
ConsoleMode gBootMode{};
bool gBootModeSaved = false;
// The resolution is fixed; SetSetupTextMode replaces the columns and rows, which take effect at
// the next switch.
ConsoleMode gSetupMode{800, 600, 80, 25};

EFI_STATUS OpenConsoleProtocols(EFI_GRAPHICS_OUTPUT_PROTOCOL **Gop, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL **Text) {
  // Both protocols must be on the one console handle; the outputs are written only on success.
  if (!gST->ConsoleOutHandle) return EFI_UNSUPPORTED;
  VOID *gop = nullptr, *text = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiGraphicsOutputProtocolGuid, &gop)) ||
      EFI_ERROR(gBS->HandleProtocol(gST->ConsoleOutHandle, &gEfiSimpleTextOutProtocolGuid, &text)))
    return EFI_UNSUPPORTED;
  *Gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(gop);
  *Text = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *>(text);
  return EFI_SUCCESS;
}

EFI_STATUS SetTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Text, UINTN Columns, UINTN Rows) {
  UINTN c = 0, r = 0;
  // A grid that already fits is left alone, since SetMode would clear the screen. A negative mode
  // number means none is set and can't be queried.
  if (Text->Mode->Mode >= 0 && Text->QueryMode(Text, static_cast<UINTN>(Text->Mode->Mode), &c, &r) == EFI_SUCCESS &&
      c == Columns && r == Rows)
    return EFI_SUCCESS;
  for (INT32 mode = 0; mode < Text->Mode->MaxMode; ++mode) {
    if (Text->QueryMode(Text, static_cast<UINTN>(mode), &c, &r) == EFI_SUCCESS && c == Columns && r == Rows)
      return Text->SetMode(Text, static_cast<UINTN>(mode));
  }
  return EFI_UNSUPPORTED;
}

// The text consoles follow a new resolution once they are bound again.
VOID ReconnectTextConsoles() {
  UINTN count = 0;
  PoolPtr<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleTextOutProtocolGuid, nullptr, &count,
                                        handles.Receive())))
    return;
  // All are unbound before the first is bound again, working from a handle list taken beforehand.
  for (UINTN i = 0; i < count; ++i) gBS->DisconnectController(handles[i], nullptr, nullptr);
  for (UINTN i = 0; i < count; ++i) gBS->ConnectController(handles[i], nullptr, nullptr, TRUE);
}

}  // namespace

VOID SaveBootConsoleMode() {
  if (gBootModeSaved) return;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *text = nullptr;
  if (EFI_ERROR(OpenConsoleProtocols(&gop, &text))) return;
  if (gop->Mode && gop->Mode->Info) {
    gBootMode.Width = gop->Mode->Info->HorizontalResolution;
    gBootMode.Height = gop->Mode->Info->VerticalResolution;
  }
  if (text->Mode->Mode >= 0)
    text->QueryMode(text, static_cast<UINTN>(text->Mode->Mode), &gBootMode.Columns, &gBootMode.Rows);
  // Set only once the protocols were found, so a call made too early can be repeated.
  gBootModeSaved = true;
}

VOID SetSetupTextMode(UINT32 Columns, UINT32 Rows) {
  gSetupMode.Columns = Columns;
  gSetupMode.Rows = Rows;
}

EFI_STATUS SetConsoleMode(BOOLEAN IsSetup) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *text = nullptr;
  if (EFI_ERROR(OpenConsoleProtocols(&gop, &text))) return EFI_UNSUPPORTED;
  const ConsoleMode &target = IsSetup ? gSetupMode : gBootMode;
  for (UINT32 mode = 0; gop->Mode && mode < gop->Mode->MaxMode; ++mode) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info = nullptr;
    if (EFI_ERROR(gop->QueryMode(gop, mode, &size, &info))) continue;
    const bool match = info->HorizontalResolution == target.Width && info->VerticalResolution == target.Height;
    // QueryMode allocates the information for its caller, so it is freed for each mode, after the
    // comparison.
    FreePool(info);
    if (!match) continue;
    if (gop->Mode->Mode == mode) return SetTextMode(text, target.Columns, target.Rows);
    if (EFI_ERROR(gop->SetMode(gop, mode))) continue;
    ReconnectTextConsoles();
    // The reconnect may have removed the text interface held here, so it isn't used again.
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}
