// The status bar: the cursor's position, a message, the insert mode and the help key.
#include "base/globals.h"
#include "base/pool.h"
#include "base/string.h"
#include "editors/widgets.h"
#include "efi/protocol/simple_text_output.h"
#include "shell/hii_print.h"

namespace {

CHAR16 *gStatus = nullptr;
BOOLEAN gTextChanged = FALSE;
BOOLEAN gRefreshWanted = FALSE;

}  // namespace

EFI_STATUS StatusBarInit() {
  gTextChanged = FALSE;
  gRefreshWanted = FALSE;
  StatusBarWantRefresh();
  return SetStatusText(u"");
}

EFI_STATUS SetStatusText(const CHAR16 *Text) {
  FreePool(gStatus);
  gStatus = StrDuplicate(Text);
  gTextChanged = TRUE;
  return gStatus == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

const CHAR16 *StatusText() { return gStatus != nullptr ? gStatus : u""; }

VOID StatusBarWantRefresh() { gRefreshWanted = TRUE; }

BOOLEAN StatusBarWantsRefresh() { return gRefreshWanted || gTextChanged; }

VOID StatusBarCleanup() {
  FreePool(gStatus);
  gStatus = nullptr;
}

EFI_STATUS RefreshStatusBar(UINTN Row, UINTN Columns, UINT64 Line, UINT64 Column, BOOLEAN Insert) {
  // A message stays until a refresh that something else asked for.
  if (gRefreshWanted && !gTextChanged) {
    SetStatusText(u"");
    gTextChanged = FALSE;
  }
  if (!gRefreshWanted && !gTextChanged) return EFI_SUCCESS;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  UINTN attribute = static_cast<UINTN>(out->Mode->Attribute);
  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, InverseAttribute(attribute));
  ClearScreenRow(Row, Columns, Row);
  if (Line == NoPosition || Column == NoPosition) {
    PutTextAt(0, Row - 1, u"  ");
  } else {
    PrintFormatAt(0, static_cast<INT32>(Row - 1), u" %ld,%ld       ", Line, Column);
  }
  out->OutputString(out, const_cast<CHAR16 *>(StatusText()));
  if (Columns >= 21) {
    PutTextAt(Columns - 21, Row - 1, Insert ? u"|INS|   Help: Ctrl-E" : u"|OVR|   Help: Ctrl-E");
  }
  out->SetAttribute(out, attribute);
  out->EnableCursor(out, TRUE);
  gTextChanged = FALSE;
  gRefreshWanted = FALSE;
  return EFI_SUCCESS;
}
