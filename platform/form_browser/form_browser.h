// The Form Browser2 protocol of the browser driver.
#pragma once
#include "efi/protocol/form_browser2.h"

namespace browser {

extern EFI_FORM_BROWSER2_PROTOCOL gFormBrowser;

// Shows the first form set of the handles that is FormSetGuid (NULL: any), at FormId (0:
// its first form), in ScreenDimensions (NULL: the whole screen; at least 40 columns and
// 12 rows, inside the screen). EFI_INVALID_PARAMETER for no handles, a bad area or a
// malformed forms package; EFI_NOT_FOUND when no such form set or form exists.
EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handles, UINTN HandleCount,
                           const EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                           const EFI_SCREEN_DESCRIPTOR *ScreenDimensions, EFI_BROWSER_ACTION_REQUEST *ActionRequest);

// The browser's copy of a buffer store of the form set being shown, as "OFFSET=..&WIDTH=
// ..&VALUE=.." without the routing header (RetrieveData TRUE; *ResultsDataSize in bytes,
// EFI_BUFFER_TOO_SMALL with the size needed); or such a text (with or without a header)
// written into the copy. EFI_NOT_FOUND outside SendForm or for an unknown store.
EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                  EFI_STRING ResultsData, BOOLEAN RetrieveData, const EFI_GUID *VariableGuid,
                                  const CHAR16 *VariableName);

}  // namespace browser
